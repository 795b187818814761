// The file side of a render, on a thread of its own: it reads the source
// ahead and writes the output behind, in chunks held as one array per
// channel, so that the plug-in reads its inputs from and writes its outputs
// into the chunks themselves, and the thread calling it does nothing else.
// It also measures the levels. Memory is a few chunks, whatever the length.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "host/render/audio_output.h"
#include "host/render/audio_source.h"

namespace render {

struct RenderResult;

class IoThread {
public:
    static constexpr int kLanes = 2;  // the plug-in's outputs, kept in every output chunk

    // Starts reading at once. The source, output and result must outlive
    // it; the result's levels and rightDiffered are final after finish().
    IoThread(AudioSource& source, OutputFile& output, int outputChannels, RenderResult& result);
    ~IoThread();  // stops the thread if finish() was not reached
    IoThread(const IoThread&) = delete;
    IoThread& operator=(const IoThread&) = delete;

    // The calling thread's side, in this order for each block:
    //
    // The next frames of the source, up to count (fewer only at its end),
    // one array per source channel in lanes; valid until the next call.
    std::size_t input(std::size_t count, const float* lanes[kLanes]);
    // Room for count frames of both plug-in outputs, in lanes; valid until
    // the next commit.
    void outputSpace(std::size_t count, float* lanes[kLanes]);
    // The frames [skip, count) of the room just filled go to the file.
    // Throws what a failed write threw.
    void commit(std::size_t skip, std::size_t count);
    // Waits until every frame is written; throws what a failed write threw.
    void finish();

private:
    struct Chunk {
        std::vector<float> lane[kLanes];
        std::size_t frames = 0;
    };

    void run();
    void writeChunk(const Chunk& chunk);
    void send();     // calling thread: hands the output chunk to the writer
    void rethrow();  // lock held

    AudioSource& source;
    OutputFile& output;
    const int sourceLanes;
    const int fileLanes;
    RenderResult& result;

    std::mutex lock;
    std::condition_variable changed;
    std::deque<Chunk> readAhead;    // read, not yet taken
    std::deque<Chunk> writeBehind;  // filled, not yet written
    std::vector<Chunk> spare;       // written or taken, to be filled again
    bool sourceEnded = false;       // the last chunk is in readAhead
    bool outputClosed = false;      // no more chunks will be sent
    bool stopping = false;
    std::exception_ptr failure;     // of a write, for the calling thread

    // The I/O thread's own.
    std::vector<float> readBuffer;   // interleaved, as the source gives it
    std::vector<float> writeBuffer;  // interleaved, as the file takes it

    // The calling thread's own.
    Chunk taking;
    std::size_t takenFrames = 0;
    bool tookLast = false;
    Chunk joined;  // a block that spans two read chunks
    Chunk giving;
    std::size_t givingRoom = 0;  // frames outputSpace handed out

    std::thread worker;
};

}  // namespace render
