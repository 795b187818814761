/*
 * Moves audio between files and the calling thread through two queues of chunks, guarded by one
 * mutex and one condition variable. The I/O thread in run() fills readAhead and empties
 * writeBehind; input() takes from the first, and outputSpace(), commit() and send() fill the
 * second. Used chunks return through spare, so their arrays are allocated once and reused. A
 * failed write is kept in failure and thrown again on the calling thread by send() or finish().
 */
#include "host/render/io_thread.h"

#include <algorithm>

#include "host/render/block_renderer.h"

namespace render {

namespace {
// At 48 kHz a chunk is about 0.34 s; with two lanes of floats it takes 16384 x 2 x 4 bytes = 128
// KiB.
constexpr std::size_t kChunkFrames = 16384;
constexpr std::size_t kChunksAhead = 3;   // read before the plug-in asks
constexpr std::size_t kChunksBehind = 3;  // filled before the file has them
}  // namespace

IoThread::IoThread(AudioSource& s, OutputFile& o, int outputChannels, RenderResult& r)
    : source(s), output(o), sourceLanes(s.channels()), fileLanes(outputChannels), result(r) {
    readBuffer.resize(kChunkFrames * sourceLanes);
    writeBuffer.resize(kChunkFrames * fileLanes);
    for (int lane = 0; lane < kLanes; ++lane) {
        joined.lane[lane].resize(kChunkFrames);
        giving.lane[lane].resize(kChunkFrames);
    }
    // Started last, because run() uses the buffers sized above at once.
    worker = std::thread([this] { run(); });
}

IoThread::~IoThread() {
    if (!worker.joinable()) return;
    {
        std::lock_guard<std::mutex> hold(lock);
        // run() looks at this once per round, so a read or write in progress completes first,
        // while chunks still waiting in writeBehind are dropped.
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
    // With one file channel the right lane is not written. The frames where it is not exactly
    // equal to the left are counted, so the caller can warn about them.
    if (fileLanes == 1)
        for (std::size_t i = 0; i < n; ++i) result.rightDiffered += chunk.lane[1][i] != chunk.lane[0][i];
    result.output.add(writeBuffer.data(), n * fileLanes);
    output.write(writeBuffer.data(), n);
}

// The lock is held except while a chunk is read or written, so the calling thread can use the
// queues during slow file work. Each round does one piece of work and then looks at the queues
// afresh.
void IoThread::run() {
    std::unique_lock<std::mutex> hold(lock);
    while (!stopping) {
        // Writing first keeps what waits in memory small.
        if (!writeBehind.empty()) {
            Chunk chunk = std::move(writeBehind.front());
            writeBehind.pop_front();
            hold.unlock();
            // The chunk has left the queue, so a send() waiting for room can go on before the
            // write is done.
            changed.notify_all();
            try {
                writeChunk(chunk);
            } catch (...) {
                hold.lock();
                failure = std::current_exception();
                changed.notify_all();
                return;
            }
            hold.lock();
            spare.push_back(std::move(chunk));
            continue;
        }
        if (!sourceEnded && readAhead.size() < kChunksAhead) {
            Chunk chunk;
            if (!spare.empty()) {
                chunk = std::move(spare.back());
                spare.pop_back();
            }
            hold.unlock();
            const std::size_t n = source.read(readBuffer.data(), kChunkFrames);
            result.input.add(readBuffer.data(), n * sourceLanes);
            for (int lane = 0; lane < sourceLanes; ++lane) {
                chunk.lane[lane].resize(kChunkFrames);
                for (std::size_t i = 0; i < n; ++i)
                    chunk.lane[lane][i] = readBuffer[i * sourceLanes + lane];
            }
            chunk.frames = n;
            hold.lock();
            // A short read marks the end. 40000 frames arrive as 16384, 16384 and 7232; 32768
            // frames give two full chunks and then an empty one. The flag changes under the same
            // lock as the queue, so input() can tell the last chunk by both together.
            sourceEnded = n < kChunkFrames;
            readAhead.push_back(std::move(chunk));
            changed.notify_all();
            continue;
        }
        // Reached only with writeBehind empty, so closing the output loses no chunk.
        if (outputClosed) return;
        changed.wait(hold);
    }
}

// ------------------------------------------------------ calling thread

std::size_t IoThread::input(std::size_t count, const float* lanes[kLanes]) {
    std::size_t done = 0;  // frames gathered in joined when the block spans chunks
    while (true) {
        // True at the first call too, when both are 0, and again for an empty last chunk.
        if (takenFrames == taking.frames) {
            if (tookLast) break;
            {
                std::unique_lock<std::mutex> hold(lock);
                changed.wait(hold, [this] { return !readAhead.empty() || failure; });
                if (readAhead.empty()) break;  // a write failed; commit() will say so
                // The chunk goes back only now, since lanes from the previous call may point into
                // it. The very first one has no arrays and is not worth keeping.
                if (!taking.lane[0].empty()) spare.push_back(std::move(taking));
                taking = std::move(readAhead.front());
                readAhead.pop_front();
                tookLast = sourceEnded && readAhead.empty();
            }
            changed.notify_all();
            takenFrames = 0;
            continue;
        }
        const std::size_t left = taking.frames - takenFrames;
        if (done == 0 && left >= count) {
            // The common case: the block lies in one chunk, read in place.
            for (int lane = 0; lane < sourceLanes; ++lane) lanes[lane] = &taking.lane[lane][takenFrames];
            takenFrames += count;
            return count;
        }
        // With 384 frames left and a block of 512, this copies 384, takes the next chunk, and
        // copies the remaining 128 behind them.
        const std::size_t take = std::min(count - done, left);
        for (int lane = 0; lane < sourceLanes; ++lane)
            std::copy(&taking.lane[lane][takenFrames], &taking.lane[lane][takenFrames] + take,
                      &joined.lane[lane][done]);
        takenFrames += take;
        done += take;
        if (done == count) break;
    }
    for (int lane = 0; lane < sourceLanes; ++lane) lanes[lane] = joined.lane[lane].data();
    return done;
}

void IoThread::outputSpace(std::size_t count, float* lanes[kLanes]) {
    // A block must lie in one piece, so a chunk may go out part full: with blocks of 1000, after
    // 16 of them 16000 + 1000 exceeds 16384 and 16000 frames are sent.
    if (giving.frames + count > giving.lane[0].size()) {
        if (giving.frames > 0) send();
        for (int lane = 0; lane < kLanes; ++lane)
            if (giving.lane[lane].size() < count) giving.lane[lane].resize(count);
    }
    for (int lane = 0; lane < kLanes; ++lane) lanes[lane] = &giving.lane[lane][giving.frames];
    givingRoom = count;
}

// Moves the kept frames down over the skipped ones: count 512 and skip 100 leave 412 frames at the
// start of the room. When skip covers the whole block nothing is added, and the next outputSpace()
// hands out the same room.
void IoThread::commit(std::size_t skip, std::size_t count) {
    const std::size_t kept = count - std::min(skip, count);
    if (skip > 0 && kept > 0)
        for (int lane = 0; lane < kLanes; ++lane) {
            float* at = &giving.lane[lane][giving.frames];
            std::copy(at + skip, at + count, at);
        }
    giving.frames += kept;
    givingRoom = 0;
    if (giving.frames >= kChunkFrames) send();
}

void IoThread::send() {
    {
        std::unique_lock<std::mutex> hold(lock);
        // Holds the calling thread back when the file is slower than the plug-in. A failure ends
        // the wait too, as the I/O thread has then returned and would never make room.
        changed.wait(hold, [this] { return writeBehind.size() < kChunksBehind || failure; });
        rethrow();
        writeBehind.push_back(std::move(giving));
        giving = Chunk();
        if (!spare.empty()) {
            giving = std::move(spare.back());
            spare.pop_back();
        }
    }
    changed.notify_all();
    giving.frames = 0;
    // A spare chunk that last held one-channel input has no second lane yet.
    for (int lane = 0; lane < kLanes; ++lane)
        if (giving.lane[lane].size() < kChunkFrames) giving.lane[lane].resize(kChunkFrames);
}

void IoThread::finish() {
    if (giving.frames > 0) send();
    {
        std::lock_guard<std::mutex> hold(lock);
        outputClosed = true;
    }
    changed.notify_all();
    // After the join the levels in result no longer change, and the destructor finds nothing left
    // to stop.
    worker.join();
    std::lock_guard<std::mutex> hold(lock);
    rethrow();
}

void IoThread::rethrow() {
    if (failure) std::rethrow_exception(failure);
}

}  // namespace render
