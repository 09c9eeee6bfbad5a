#include "SendPool.h"

#include "VLX.Clients.h"

#include <chrono>
#include <stdexcept>

namespace Import {

TSendPool::TSendPool(VLX::TVlxClient& signedIn, int connections, TSender sender)
    : FSignedIn(signedIn), FSender(std::move(sender)) {
    FSlots.resize(std::size_t(std::max(connections, 1)));
    for (TSlot& slot : FSlots)
        slot.Client = signedIn.NewSessionConnection();
    for (TSlot& slot : FSlots)
        slot.Thread = std::thread([this, client = slot.Client.get()] { Work(*client); });
}

TSendPool::~TSendPool() {
    {
        const std::lock_guard lock(FMutex);
        FStopping = true;
    }
    FQueued.notify_all();
    for (TSlot& slot : FSlots)
        if (slot.Thread.joinable())
            slot.Thread.join();
}

void TSendPool::Work(VLX::TVlxClient& client) {
    for (;;) {
        TSendJob job;
        {
            std::unique_lock lock(FMutex);
            FQueued.wait(lock, [this] { return FStopping || !FQueue.empty(); });
            if (FQueue.empty())
                return;
            job = std::move(FQueue.front());
            FQueue.pop_front();
        }
        try {
            FSender(client, job);
        } catch (const std::exception& error) {
            // A programming error on a pool thread must not end the program unseen.
            job.Sent = false;
            job.Failure = {
                VLX::TVlxClient::ExceptionErrorCode, QString::fromUtf8(error.what()), {}, {}, 0, -1};
        }
        {
            const std::lock_guard lock(FMutex);
            FDone.push_back(std::move(job));
        }
        FAnswered.notify_one();
    }
}

void TSendPool::Submit(TSendJob job) {
    {
        const std::lock_guard lock(FMutex);
        FQueue.push_back(std::move(job));
        ++FInFlight;
    }
    FQueued.notify_one();
}

int TSendPool::InFlight() const {
    const std::lock_guard lock(FMutex);
    return FInFlight;
}

std::optional<TSendJob> TSendPool::Next(int waitMs) {
    std::unique_lock lock(FMutex);
    if (!FAnswered.wait_for(lock, std::chrono::milliseconds(waitMs), [this] { return !FDone.empty(); }))
        return std::nullopt;
    TSendJob job = std::move(FDone.front());
    FDone.pop_front();
    --FInFlight;
    return job;
}

void TSendPool::Refresh() {
    const std::lock_guard lock(FMutex);
    if (FInFlight != 0)
        throw std::logic_error("TSendPool::Refresh with sends in flight");
    for (TSlot& slot : FSlots)
        FSignedIn.ShareSessionWith(*slot.Client);
}

} // namespace Import
