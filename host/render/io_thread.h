// The file side of a render, on a thread of its own: it reads the source
// ahead and writes the output behind, in chunks held as one array per
// channel, so that the plug-in reads its inputs from and writes its outputs
// into the chunks themselves, and the thread calling it does nothing else.
// It also measures the levels. Memory is a fixed pool of chunks, made before
// the first block, whatever the length; a chunk holds at least one block.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "host/render/audio_output.h"
#include "host/render/audio_source.h"
#include "host/render/plugin_channels.h"

namespace render {

struct RenderResult;

class IoThread {
public:
    // Lanes of a chunk: the source's (1 or 2) in an input chunk, both output
    // lanes in an output chunk.
    static constexpr int kLanes = kOutputLanes;

    // Starts reading at once. blockFrames: the most frames one input() or
    // outputSpace() call asks for. The source, output and result must
    // outlive it; the result's levels and rightDiffered are final after
    // finish().
    IoThread(AudioSource& source, OutputFile& output, int outputChannels, std::size_t blockFrames,
             RenderResult& result);
    ~IoThread();  // stops the thread if finish() was not reached
    IoThread(const IoThread&) = delete;
    IoThread& operator=(const IoThread&) = delete;

    // The calling thread's side, in this order for each block:
    //
    // The next frames of the source, up to count (fewer only at its end),
    // one array per source channel in lanes; valid until the next call.
    std::size_t input(std::size_t count, const float* lanes[kLanes]);
    // Room for count frames of both output lanes, in lanes; valid until the
    // next commit.
    void outputSpace(std::size_t count, float* lanes[kLanes]);
    // The frames [skip, count) of the room just filled go to the file.
    // Throws what a failed write threw.
    void commit(std::size_t skip, std::size_t count);
    // Waits until every frame is written; throws what a failed write threw.
    void finish();

private:
    struct Chunk {
        std::vector<float> lane[kLanes];  // chunkFrames each, for the lanes in use
        std::size_t frames = 0;
    };

    // Numbers of chunks in a pool, first in first out, with room for the
    // whole pool: handing a chunk over never allocates.
    class ChunkQueue {
    public:
        explicit ChunkQueue(std::size_t capacity) : slots(capacity) {}
        bool empty() const { return count == 0; }
        void push(std::size_t chunk) { slots[(head + count++) % slots.size()] = chunk; }
        std::size_t pop();

    private:
        std::vector<std::size_t> slots;
        std::size_t head = 0;
        std::size_t count = 0;
    };

    static constexpr std::size_t kNoChunk = ~std::size_t(0);

    void run();
    void writeChunk(const Chunk& chunk);
    void send();     // calling thread: hands the output chunk to the writer
    void rethrow();  // lock held

    AudioSource& source;
    OutputFile& output;
    const int sourceLanes;
    const int fileLanes;
    const std::size_t chunkFrames;
    RenderResult& result;

    std::vector<Chunk> inputChunks;   // the input pool
    std::vector<Chunk> outputChunks;  // the output pool

    std::mutex lock;
    std::condition_variable changed;
    ChunkQueue readAhead;    // input chunks read, not yet taken
    ChunkQueue spareInput;   // input chunks to be read into
    ChunkQueue writeBehind;  // output chunks filled, not yet written
    ChunkQueue spareOutput;  // output chunks written, to be filled again
    bool sourceEnded = false;   // the last chunk is in readAhead
    bool outputClosed = false;  // no more chunks will be sent
    bool stopping = false;
    std::exception_ptr failure;  // of a write, for the calling thread

    // The I/O thread's own.
    std::vector<float> readBuffer;   // interleaved, as the source gives it
    std::vector<float> writeBuffer;  // interleaved, as the file takes it

    // The calling thread's own.
    std::size_t taking = kNoChunk;  // the input chunk blocks are read from
    std::size_t takenFrames = 0;
    bool tookLast = false;
    Chunk joined;               // a block that spans two input chunks
    std::size_t giving = 0;     // the output chunk blocks are written into

    std::thread worker;
};

}  // namespace render
