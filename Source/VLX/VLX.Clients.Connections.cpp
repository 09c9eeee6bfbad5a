// Further connections in one sign-in: records are sent over several
// connections at once, each a client of its own sharing the session (cookies,
// access code, cipher keys) and the trust settings of the signed-in client.
// What only the user can answer (a new sign-in, another access code) goes back
// to the signed-in client, which owns the questions.

#include "VLX.Clients.h"

#include "Oxa.Wipe.h"

namespace VLX {

std::unique_ptr<TVlxClient> TVlxClient::NewSessionConnection() {
    auto other =
        std::make_unique<TVlxClient>(FBaseURL, FUserName, QString(), QString(), FDomain, vlxlngEnglish);
    other->FConnectionTimeout = FConnectionTimeout;
    other->FAllowPlainHttp = FAllowPlainHttp;
    other->FMaxAnswerSize = FMaxAnswerSize;
    // The message table is read once per sign-in, not once per connection.
    TVlxErrorMessages& messages = other->ErrorMessages();
    messages = ErrorMessages();
    TVlxClient* const target = other.get();
    messages.SetOnLoad([target](QByteArray& stream) { return target->LoadMessages(stream); });
    ShareSessionWith(*other);
    return other;
}

void TVlxClient::ShareSessionWith(TVlxClient& other) const {
    other.FTls = FTls;
    other.EnsureTransport();
    other.FHTTP->SSL().SetSettings(FTls);
    other.SetAccessCode(FAccessCode);
    other.SetVLXServerCePublicKey(VLXServerCePublicKey());
    other.SetVLXServerPublicKeyBytes(VLXServerPublicKeyBytes());
    other.SetVLXServerCeAlgorithm(VLXServerCeAlgorithm());
    other.SetNaCLEncryption(NaCLEncryption() ? NaCLEncryption()->Copy() : nullptr);
    other.FConnected = FConnected;
    other.FConnectedByCertificate = FConnectedByCertificate;
    if (!FHTTP)
        return;
    QList<QByteArray> cookies = FHTTP->Cookies();
    other.FHTTP->SetCookies(cookies);
    for (QByteArray& line : cookies)
        Oxa::WipeByteArray(line);
}

bool TVlxClient::Recover(const TVlxErrorState& failure) {
    SetErrorState(failure);
    bool again = false;
    Guarded([&] {
        again = HandleAuthFailure(true);
        return again;
    });
    return again;
}

} // namespace VLX
