#pragma once
// A small pool of connections that send records at once: one thread per
// connection, each with a client of its own in the signed-in client's session.
// The run hands jobs in and takes the answered ones back on its own thread; it
// alone touches the records, counters and events.

#include "VLX.Types.ErrorState.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace VLX {
class TVlxClient;
class TVlxObject;
} // namespace VLX

namespace Import {

class TImportedRecord;

// One record on its way: filled in by the run, answered by a connection.
struct TSendJob {
    int Row = -1;
    const TImportedRecord* Record = nullptr;
    std::unique_ptr<VLX::TVlxObject> Object;
    // How often this record was put back to wait: the server asked for it (429, 503), or
    // its connection could not be made.
    int Throttled = 0;
    // The answer.
    bool Sent = false;
    VLX::TVlxErrorState Failure;
};

class TSendPool {
public:
    // Sends one job through a connection's own client; called on the pool's threads.
    using TSender = std::function<void(VLX::TVlxClient& client, TSendJob& job)>;

    // `connections` clients in the session of signedIn, each on a thread of its own.
    TSendPool(VLX::TVlxClient& signedIn, int connections, TSender sender);
    // Lets the jobs under way finish, then ends the threads.
    ~TSendPool();
    TSendPool(const TSendPool&) = delete;
    TSendPool& operator=(const TSendPool&) = delete;

    int Connections() const { return int(FSlots.size()); }
    void Submit(TSendJob job);
    // Jobs handed in and not yet taken back.
    int InFlight() const;
    // The next answered job, waiting up to waitMs for one.
    std::optional<TSendJob> Next(int waitMs);
    // Gives every connection the signed-in client's session again (a new sign-in or
    // access code). Only while nothing is in flight.
    void Refresh();

private:
    struct TSlot {
        std::unique_ptr<VLX::TVlxClient> Client;
        std::thread Thread;
    };
    void Work(VLX::TVlxClient& client);

    VLX::TVlxClient& FSignedIn;
    TSender FSender;
    std::vector<TSlot> FSlots;
    mutable std::mutex FMutex;
    std::condition_variable FQueued;
    std::condition_variable FAnswered;
    std::deque<TSendJob> FQueue;
    std::deque<TSendJob> FDone;
    int FInFlight = 0;
    bool FStopping = false;
};

} // namespace Import
