/*
 * Carries a source to the plug-in and the plug-in's output to a file through two pools of chunks.
 * An input chunk's number goes from spareInput to readAhead to the calling thread and back, an
 * output chunk's from the calling thread to writeBehind to spareOutput and back. Whoever holds the
 * number owns the chunk, so samples are moved without the lock, which guards the queues and the
 * flags both threads share. The caller uses input(), outputSpace() and commit() for each block and
 * finish() once at the end. A failed write ends the I/O thread and is thrown again on the calling
 * thread.
 */
#include "host/render/io_thread.h"

#include <algorithm>

#include "host/render/block_renderer.h"

namespace render {

namespace {
constexpr std::size_t kChunkFrames = 16384;  // the least frames of a chunk
constexpr std::size_t kInputChunks = 4;      // read ahead of the plug-in, the one it reads included
constexpr std::size_t kOutputChunks = 4;     // the one being filled, and those waiting for the file
}  // namespace

// Must not be called on an empty queue: count would wrap below zero. With four slots and head at
// 3, it returns slots[3] and head becomes 0.
std::size_t IoThread::ChunkQueue::pop() {
    const std::size_t chunk = slots[head];
    head = (head + 1) % slots.size();
    --count;
    return chunk;
}

IoThread::IoThread(AudioSource& s, OutputFile& o, int outputChannels, std::size_t blockFrames,
                   RenderResult& r)
    : source(s),
      output(o),
      sourceLanes(s.channels()),
      fileLanes(outputChannels),
      chunkFrames(std::max(kChunkFrames, blockFrames)),
      result(r),
      inputChunks(kInputChunks),
      outputChunks(kOutputChunks),
      readAhead(kInputChunks),
      spareInput(kInputChunks),
      writeBehind(kOutputChunks),
      spareOutput(kOutputChunks) {
    for (std::size_t c = 0; c < kInputChunks; ++c) {
        for (int lane = 0; lane < sourceLanes; ++lane) inputChunks[c].lane[lane].resize(chunkFrames);
        spareInput.push(c);
    }
    for (std::size_t c = 0; c < kOutputChunks; ++c) {
        // Both lanes are made even for a mono file, because the plug-in's right output is still
        // compared with its left in writeChunk().
        for (int lane = 0; lane < kLanes; ++lane) outputChunks[c].lane[lane].resize(chunkFrames);
        // Chunk 0 starts out in the calling thread's hands as giving, so it must not be in the
        // spare queue as well.
        if (c != giving) spareOutput.push(c);
    }
    for (int lane = 0; lane < sourceLanes; ++lane) joined.lane[lane].resize(blockFrames);
    readBuffer.resize(chunkFrames * sourceLanes);
    writeBuffer.resize(chunkFrames * fileLanes);
    // Started last, since run() uses the buffers and queues at once.
    worker = std::thread([this] { run(); });
}

IoThread::~IoThread() {
    if (!worker.joinable()) return;
    {
        std::lock_guard<std::mutex> hold(lock);
        stopping = true;
    }
    changed.notify_all();
    worker.join();
}

// ----------------------------------------------------------- I/O thread

void IoThread::writeChunk(const Chunk& chunk) {
    const std::size_t n = chunk.frames;
    for (int lane = 0; lane < fileLanes; ++lane)
        for (std::size_t i = 0; i < n; ++i) writeBuffer[i * fileLanes + lane] = chunk.lane[lane][i];
    // A mono file gets lane 0 only; this counts the samples in which the dropped lane 1 was
    // different.
    if (fileLanes == 1)
        for (std::size_t i = 0; i < n; ++i) result.rightDiffered += chunk.lane[1][i] != chunk.lane[0][i];
    result.output.add(writeBuffer.data(), n * fileLanes);
    output.write(writeBuffer.data(), n);
}

void IoThread::run() {
    std::unique_lock<std::mutex> hold(lock);
    while (!stopping) {
        // Writing first keeps what waits in memory small.
        if (!writeBehind.empty()) {
            const std::size_t c = writeBehind.pop();
            // The popped chunk is in no queue now, so it can be written without the lock while the
            // other thread goes on.
            hold.unlock();
            changed.notify_all();
            try {
                writeChunk(outputChunks[c]);
            } catch (...) {
                hold.lock();
                // The chunk is not given back after a failure. A send() waiting for a spare one
                // wakes because failure is set, and throws it.
                failure = std::current_exception();
                changed.notify_all();
                return;
            }
            hold.lock();
            spareOutput.push(c);
            changed.notify_all();
            continue;
        }
        if (!sourceEnded && !spareInput.empty()) {
            const std::size_t c = spareInput.pop();
            hold.unlock();
            Chunk& chunk = inputChunks[c];
            const std::size_t n = source.read(readBuffer.data(), chunkFrames);
            result.input.add(readBuffer.data(), n * sourceLanes);
            for (int lane = 0; lane < sourceLanes; ++lane)
                for (std::size_t i = 0; i < n; ++i)
                    chunk.lane[lane][i] = readBuffer[i * sourceLanes + lane];
            chunk.frames = n;
            hold.lock();
            // A short read marks the end. A source of 32768 frames read in chunks of 16384 gives
            // two full chunks and then one of 0 frames, which input() takes as the last and finds
            // used up.
            sourceEnded = n < chunkFrames;
            readAhead.push(c);
            changed.notify_all();
            continue;
        }
        // Reached only when no chunk waits to be written, so closing the output loses nothing that
        // was sent.
        if (outputClosed) return;
        changed.wait(hold);
    }
}

// ------------------------------------------------------ calling thread

std::size_t IoThread::input(std::size_t count, const float* lanes[kLanes]) {
    std::size_t done = 0;  // frames gathered in joined when the block spans chunks
    while (true) {
        if (taking == kNoChunk || takenFrames == inputChunks[taking].frames) {
            if (tookLast) break;
            {
                std::unique_lock<std::mutex> hold(lock);
                changed.wait(hold, [this] { return !readAhead.empty() || failure; });
                if (readAhead.empty()) break;  // a write failed; commit() will say so
                // A used-up chunk goes back only here, on a later need for frames, so the lanes
                // handed out from it stay valid until the next call.
                if (taking != kNoChunk) spareInput.push(taking);
                taking = readAhead.pop();
                tookLast = sourceEnded && readAhead.empty();
            }
            changed.notify_all();
            takenFrames = 0;
            continue;
        }
        const Chunk& chunk = inputChunks[taking];
        const std::size_t left = chunk.frames - takenFrames;
        if (done == 0 && left >= count) {
            // The common case: the block lies in one chunk, read in place.
            for (int lane = 0; lane < sourceLanes; ++lane) lanes[lane] = &chunk.lane[lane][takenFrames];
            takenFrames += count;
            return count;
        }
        const std::size_t take = std::min(count - done, left);
        for (int lane = 0; lane < sourceLanes; ++lane)
            std::copy(&chunk.lane[lane][takenFrames], &chunk.lane[lane][takenFrames] + take,
                      &joined.lane[lane][done]);
        takenFrames += take;
        done += take;
        if (done == count) break;
    }
    for (int lane = 0; lane < sourceLanes; ++lane) lanes[lane] = joined.lane[lane].data();
    return done;
}

void IoThread::outputSpace(std::size_t count, float* lanes[kLanes]) {
    // A block is never split over two output chunks. With chunks of 16384 and blocks of 5000
    // frames, the fourth block does not fit after 15000, so the chunk is sent with 15000. An empty
    // chunk has room, as chunkFrames is at least blockFrames.
    if (outputChunks[giving].frames + count > chunkFrames) send();
    Chunk& chunk = outputChunks[giving];
    for (int lane = 0; lane < kLanes; ++lane) lanes[lane] = &chunk.lane[lane][chunk.frames];
}

void IoThread::commit(std::size_t skip, std::size_t count) {
    Chunk& chunk = outputChunks[giving];
    // With skip 100 and count 512, 412 frames are kept and moved down by 100, leaving no gap in
    // the chunk. A skip of count or more keeps nothing.
    const std::size_t kept = count - std::min(skip, count);
    if (skip > 0 && kept > 0)
        for (int lane = 0; lane < kLanes; ++lane) {
            float* at = &chunk.lane[lane][chunk.frames];
            std::copy(at + skip, at + count, at);
        }
    chunk.frames += kept;
    if (chunk.frames >= chunkFrames) send();
}

void IoThread::send() {
    {
        std::unique_lock<std::mutex> hold(lock);
        changed.wait(hold, [this] { return !spareOutput.empty() || failure; });
        // Comes before the push, so that no chunk is queued for a thread that has already ended.
        rethrow();
        writeBehind.push(giving);
        giving = spareOutput.pop();
    }
    changed.notify_all();
    outputChunks[giving].frames = 0;
}

void IoThread::finish() {
    if (outputChunks[giving].frames > 0) send();
    {
        std::lock_guard<std::mutex> hold(lock);
        outputClosed = true;
    }
    changed.notify_all();
    // The join makes the levels in result final and leaves the destructor nothing to do.
    worker.join();
    std::lock_guard<std::mutex> hold(lock);
    rethrow();
}

void IoThread::rethrow() {
    if (failure) std::rethrow_exception(failure);
}

}  // namespace render
