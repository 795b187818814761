/*
 * Builds a 24-bit BMP in memory and writes it in one go, and reads files back as bytes. The buffer
 * starts out as zeros, so header fields that are not set and the padding after each row need no
 * code. Numbers are stored byte by byte, lowest first, whatever the machine's own order.
 */
#include "host/gui_common/capture.h"

#include <cstdio>

namespace host::gui {

bool saveBmp(const Capture& image, const std::string& path, std::string& error) {
    if (image.empty()) {
        error = "nothing to save: the capture is empty";
        return false;
    }
    // Rows are padded to a multiple of 4 bytes: a width of 5 gives 15 + 3 = 18, which the mask
    // cuts to 16.
    const std::uint32_t rowBytes = (static_cast<std::uint32_t>(image.width) * 3 + 3) & ~3u;
    const std::uint32_t pixelBytes = rowBytes * static_cast<std::uint32_t>(image.height);
    const std::uint32_t headerBytes = 14 + 40;

    std::vector<unsigned char> file(headerBytes + pixelBytes, 0);
    auto put16 = [&file](std::size_t at, std::uint32_t v) {
        file[at] = static_cast<unsigned char>(v);
        file[at + 1] = static_cast<unsigned char>(v >> 8);
    };
    auto put32 = [&file](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) file[at + i] = static_cast<unsigned char>(v >> (8 * i));
    };
    file[0] = 'B';
    file[1] = 'M';
    put32(2, headerBytes + pixelBytes);
    put32(10, headerBytes);
    put32(14, 40);
    put32(18, static_cast<std::uint32_t>(image.width));
    put32(22, static_cast<std::uint32_t>(image.height));  // positive: bottom-up
    put16(26, 1);
    put16(28, 24);
    put32(34, pixelBytes);
    put32(38, 2835);  // 72 dpi in pixels per metre
    put32(42, 2835);
    for (int y = 0; y < image.height; ++y) {
        // Turns the rows over: with a height of 10, y = 0 goes to file row 9, the last one.
        unsigned char* row =
            &file[headerBytes + rowBytes * static_cast<std::uint32_t>(image.height - 1 - y)];
        for (int x = 0; x < image.width; ++x) {
            const std::uint32_t p = image.at(x, y);
            // The file wants blue, green, red, which is the pixel word from its lowest byte up.
            row[3 * x] = static_cast<unsigned char>(p);
            row[3 * x + 1] = static_cast<unsigned char>(p >> 8);
            row[3 * x + 2] = static_cast<unsigned char>(p >> 16);
        }
    }

    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) {
        error = "cannot write '" + path + "'";
        return false;
    }
    const bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
    // Closing flushes what is still buffered, so a full disk may show only here. It is done after
    // a short write as well, so the file never stays open.
    const bool closed = std::fclose(out) == 0;
    if (!written || !closed) {
        error = "cannot write '" + path + "'";
        return false;
    }
    return true;
}

std::vector<std::uint8_t> readWholeFile(const std::string& path) {
    std::vector<std::uint8_t> data;
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) return data;
    std::uint8_t buffer[65536];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof(buffer), in)) > 0)
        data.insert(data.end(), buffer, buffer + got);
    std::fclose(in);
    return data;
}

}  // namespace host::gui
