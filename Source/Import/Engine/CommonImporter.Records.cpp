// Sending the records: one server object per marked record over a small pool
// of connections, an existing record of the same name updated when allowed.
// Answers are taken in on the run's own thread, in the order they come.

#include "CommonImporter.h"

#include "CommonLoader.h"
#include "ImportedRecord.h"
#include "SendPool.h"
#include "VLX.Clients.h"

#include <QDateTime>

#include <curl/curl.h>

#include <deque>
#include <optional>

namespace Import {

using namespace VLX;

namespace {

// How long the run waits for an answer before it lets the user interface in again.
constexpr int kAnswerWaitMs = 20;
// A record the server keeps asking to wait gives up after this many tries; one whose
// connection cannot be made, after fewer (the server may simply be gone).
constexpr int kMaxThrottled = 8;
constexpr int kMaxReconnects = 3;
// Waits without a Retry-After: doubled for each time, from 1 s up to 30 s.
constexpr qint64 kFirstWaitMs = 1000;
constexpr qint64 kLongestWaitMs = 30000;
// Answers without a refusal before one more connection is used again after slowing down.
constexpr int kSpeedUpAfter = 16;

// Refusals only the signed-in client can answer: the session ended, or the access
// code is missing or wrong. The server made nothing, so the record may go again.
bool NeedsSignedInClient(const TVlxErrorState& failure) {
    return (failure.ErrorCode == 401 && failure.ErrorKey == QLatin1String("login.failed")) ||
           failure.ErrorKey == QLatin1String("AccessCodeValidator.invalid.password") ||
           failure.ErrorKey == QLatin1String("AccessCodeValidator.missing") ||
           (failure.ErrorCode == 400 &&
            failure.ErrorMsg.startsWith(QLatin1String("missing query parameter (VLX-Access-Code)"),
                                        Qt::CaseInsensitive));
}

// The server is busy and asks to come back later; the record was not taken.
bool IsThrottled(const TVlxErrorState& failure) {
    return failure.ErrorCode == 429 || failure.ErrorCode == 503;
}

// The connection could not be made (refused, or the TLS handshake failed): the request
// never went out, so the record may go again. A certificate that does not verify is no
// such case.
bool NotConnected(const TVlxErrorState& failure) {
    return failure.ErrorCode == CURLE_COULDNT_CONNECT || failure.ErrorCode == CURLE_SSL_CONNECT_ERROR;
}

qint64 NowMs() {
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace

// The state of one sending.
struct TCommonImporter::TSending {
    // Records to send again first: refused for a sign-in or access code, or asked to wait.
    std::deque<TSendJob> Again;
    // A refusal the signed-in client must answer before anything more is sent.
    std::optional<TVlxErrorState> Recovery;
    // Connections in use; fewer after the server asked to slow down.
    int Limit = 1;
    int Streak = 0;
    // Nothing is sent before this time (the server asked to wait).
    qint64 NotBefore = 0;
    // No new sends: aborted, or a failure that stops the run.
    bool Stopped = false;
};

bool TCommonImporter::Run(TImportMethod method, TVlxClient* client) {
    FClient = client;
    FFatalError = false;
    // A credential request turned down in an earlier run or attempt is no reason to stop this one.
    FCanceled = false;
    if (!PrepareActions(method) || !CreateBoxes())
        return false;
    return SendRecords(*client);
}

bool TCommonImporter::SendRecords(TVlxClient& client) {
    for (int row = 0; row < FLoader->Count(); ++row) {
        TImportedRecord* record = FLoader->Record(row);
        if (record->Marked() && !FTried.contains(row))
            record->SetSendResult(ssNotSent);
    }
    TSendPool pool(client, FConnections, [this](TVlxClient& connection, TSendJob& job) {
        job.Sent = SendRecord(connection, *job.Record, *job.Object, job.Failure);
    });
    TSending sending;
    sending.Limit = pool.Connections();
    for (int position = 0;;) {
        while (!sending.Stopped && !sending.Recovery && pool.InFlight() < sending.Limit &&
               NowMs() >= sending.NotBefore) {
            TSendJob job;
            if (!sending.Again.empty()) {
                job = std::move(sending.Again.front());
                sending.Again.pop_front();
            } else if (!NextJob(position, job)) {
                break;
            }
            pool.Submit(std::move(job));
        }
        if (pool.InFlight() == 0) {
            if (sending.Recovery && !sending.Stopped) {
                Recover(sending, pool);
                continue;
            }
            if (sending.Stopped || (sending.Again.empty() && position >= FLoader->Count()))
                break;
        }
        if (std::optional<TSendJob> answered = pool.Next(kAnswerWaitMs))
            TakeAnswer(sending, *answered);
        if (OnHandleMessages)
            OnHandleMessages();
        if (!sending.Stopped && OnAbort && OnAbort()) {
            // The sends under way finish and are counted; nothing new goes out.
            sending.Stopped = true;
        }
    }
    return !FFatalError && !FCanceled;
}

bool TCommonImporter::NextJob(int& position, TSendJob& job) {
    for (; position < FLoader->Count(); ++position) {
        TImportedRecord* record = FLoader->Record(position);
        if (!record->Marked() || FTried.contains(position))
            continue;
        // Every kind a loader makes has an object; one without stays marked, unsent.
        std::unique_ptr<TVlxObject> object = record->CreateVlxObject();
        if (!object)
            continue;
        if (OnImportStatus)
            OnImportStatus(this, object->Name(), true);
        job.Row = position++;
        job.Record = record;
        job.Object = std::move(object);
        return true;
    }
    return false;
}

void TCommonImporter::TakeAnswer(TSending& sending, TSendJob& job) {
    TImportedRecord* record = FLoader->Record(job.Row);
    if (job.Sent) {
        FTried.insert(job.Row);
        job.Object->SetMark(false);
        record->SetMarked(false);
        record->SetSendResult(ssSent);
        RecordSent(*record);
        IncOK();
        if (OnUpdateGrid)
            OnUpdateGrid(job.Row, false);
        if (OnImportStatus)
            OnImportStatus(this, job.Object->Name(), false);
        if (++sending.Streak >= kSpeedUpAfter && sending.Limit < FConnections) {
            ++sending.Limit;
            sending.Streak = 0;
        }
        return;
    }
    const TVlxErrorState failure = job.Failure;
    if (NeedsSignedInClient(failure)) {
        if (!sending.Recovery)
            sending.Recovery = failure;
        sending.Again.push_front(std::move(job));
        return;
    }
    const int tries = IsThrottled(failure) ? kMaxThrottled : NotConnected(failure) ? kMaxReconnects : 0;
    if (job.Throttled < tries) {
        ++job.Throttled;
        const qint64 wait = failure.RetryAfterSec >= 0
                                ? qint64(failure.RetryAfterSec) * 1000
                                : std::min(kLongestWaitMs, kFirstWaitMs << (job.Throttled - 1));
        sending.NotBefore = std::max(sending.NotBefore, NowMs() + wait);
        sending.Limit = std::max(1, sending.Limit / 2);
        sending.Streak = 0;
        sending.Again.push_front(std::move(job));
        return;
    }
    RecordFailed(sending, job, failure);
}

void TCommonImporter::RecordFailed(TSending& sending, TSendJob& job, const TVlxErrorState& failure) {
    FTried.insert(job.Row);
    // A failed record stays marked, so that the next run tries it again.
    FLoader->Record(job.Row)->SetSendResult(ssFailed, failure.ErrorMsg);
    IncErrors();
    if (OnUpdateGrid)
        OnUpdateGrid(job.Row, true);
    if (OnReportError)
        OnReportError(job.Object->Name(), failure.ErrorCode, failure.ErrorMsg);
    if (OnImportStatus)
        OnImportStatus(this, job.Object->Name(), false);
    const bool fatalBefore = FFatalError;
    if (IsFatalError(failure.ErrorCode, failure.ErrorKey)) {
        // The first failure that stopped the run is the one the caller shows.
        if (!fatalBefore && FClient)
            FClient->SetErrorState(failure);
        sending.Stopped = true;
    }
}

void TCommonImporter::Recover(TSending& sending, TSendPool& pool) {
    const TVlxErrorState failure = *sending.Recovery;
    sending.Recovery.reset();
    FCanceled = false;
    if (FClient->Recover(failure)) {
        pool.Refresh();
        return;
    }
    // The user turned the question down: the run ends, the waiting records stay unsent.
    if (FCanceled) {
        sending.Stopped = true;
        return;
    }
    // Nobody could answer. The server refused the session, not the records: they stay
    // unsent (and are sent when the caller repeats with a new access code), and the
    // refusal ends the run.
    const TVlxErrorState reason = FClient->ErrorCode() != 0 ? FClient->ErrorState() : failure;
    FClient->SetErrorState(reason);
    if (IsFatalError(reason.ErrorCode, reason.ErrorKey)) {
        sending.Stopped = true;
        return;
    }
    TSendJob job = std::move(sending.Again.front());
    sending.Again.pop_front();
    RecordFailed(sending, job, reason);
}

bool TCommonImporter::SendRecord(TVlxClient& client, const TImportedRecord& record, TVlxObject& object,
                                 TVlxErrorState& failure) const {
    qint32 id = 0;
    if (client.Add(record.Action().Box.Id, &object, id, false, {}, record.ForceCreateTag()))
        return true;
    failure = client.ErrorState();
    if (failure.ErrorKey == QLatin1String("account.duplicate") && FUpdate) {
        if (UpdateExisting(client, object))
            return true;
        // A failed read or update says why; a record that could not be merged keeps the duplicate.
        if (client.ErrorCode() != 0)
            failure = client.ErrorState();
    }
    return false;
}

bool TCommonImporter::UpdateExisting(TVlxClient& client, const TVlxObject& object) const {
    // Without the id of the existing record there is nothing to merge into.
    if (client.RecordId() < 1)
        return false;
    const std::unique_ptr<TVlxObject> existing = client.GetRecord(client.RecordId(), true, false);
    if (!existing || client.ErrorCode() >= 1 || !existing->AssignNonEmptyFieldsFrom(object))
        return false;
    // A password and a file's content travel apart from the record; the merge took the new ones.
    const auto* account = dynamic_cast<const TVlxAccountCommon*>(existing.get());
    const auto* file = dynamic_cast<const TVlxFile*>(existing.get());
    const bool sendApart =
        (account && !account->Password().isEmpty()) || (file && file->Stream() && !file->Stream()->isEmpty());
    return client.Update(existing.get(), sendApart);
}

bool TCommonImporter::IsFatalError() {
    return IsFatalError(FClient ? FClient->ErrorCode() : 0, FClient ? FClient->ErrorKey() : QString());
}

} // namespace Import
