// Status, message tables, sign-in by form and by certificate, sign-in state,
// user configuration and the second factor.

#include "SimCertificate.h"
#include "SimHandlers.h"
#include "SimText.h"
#include "SimTotp.h"

#include <ctime>

namespace vsim {

using nlohmann::json;

namespace {

// Each role here appears in every login state as a boolean, so a signed-out client still gets all
// nine keys, each set to false.
const char* const kRoles[] = {"VLX_USER",        "VLX_ADMIN",    "CFG_ADMIN",
                              "USER_MANAGER",    "SAFEBOX_USER", "SAFEBOX_ADMIN",
                              "SAFEBOX_MANAGER", "AUDITOR",      "SECURITY_OFFICER"};

// When user is non-null, session must be non-null too, because its SecondFactorPending is read
// without a check.
json LoginState(const Context& ctx, const User* user, const Session* session) {
    json state = {{"authenticated", user != nullptr}};
    for (const char* role : kRoles)
        state[role] = user && user->HasRole(role);
    if (!user)
        return state;
    const Settings& settings = ctx.State.Config;
    state["uid"] = user->Uid;
    state["locale"] = user->Locale;
    state["secondFactorRequired"] = session->SecondFactorPending;
    state["accessCodeTimeout"] = settings.AccessCodeTimeout;
    state["hasAccessCode"] = !user->AccessCode.empty();
    // Asks the client to set up a second factor when the server requires one and this user has no
    // secret yet.
    state["mustConfigureSecondFactor"] = settings.SecondFactor && user->TotpSecret.empty();
    return state;
}

// Starts a new session for the user (a second factor stays open when the
// server asks for one and the user has a secret) and sets its cookie.
Reply SignIn(Context& ctx, User& user, bool byCertificate) {
    std::vector<User>& users = ctx.State.Data.Users;
    Session session;
    // The user must be an element of ctx.State.Data.Users, since the session keeps its position
    // found by pointer difference, not a pointer.
    session.UserIndex = static_cast<std::size_t>(&user - users.data());
    // Certificate sign-in and users without a secret never leave the factor pending; only a form
    // sign-in with a secret on a server that requires it does.
    session.SecondFactorPending = ctx.State.Config.SecondFactor && !user.TotpSecret.empty() && !byCertificate;
    session.ByCertificate = byCertificate;
    const std::string token = NewSessionToken();
    // LoginState reads the copy kept in the session map, the same one later requests find by
    // cookie.
    const auto& stored = ctx.State.Sessions.emplace(token, session).first->second;
    Reply reply = Reply::Json(LoginState(ctx, &user, &stored));
    // The cookie has no expiry, so a browser drops it at the end of its session; Secure is added
    // only when the request came over HTTPS.
    reply.Headers.emplace_back("Set-Cookie", std::string(kSessionCookie) + "=" + token +
                                                 "; Path=/; HttpOnly" + (ctx.Https ? "; Secure" : ""));
    return reply;
}

// minEntropy is always 0.0 whatever the other minimums are.
json Requirements(int minLength, int minLower, int minUpper, int minDigits, int minSpecial) {
    return {{"minLength", minLength}, {"minLower", minLower},     {"minUpper", minUpper},
            {"minDigits", minDigits}, {"minSpecial", minSpecial}, {"minEntropy", 0.0}};
}

} // namespace

Reply HandleStatus(Context& ctx) {
    const Settings& settings = ctx.State.Config;
    const Session* session = ctx.CurrentSession();
    // With a session this reports that session's pending factor; without one it reports whether
    // the server demands a second factor at all.
    json status = {{"product", settings.Product},
                   {"apiVersion", settings.ApiVersion},
                   {"gmtTime", NowMs()},
                   {"serverTime", ServerTimeText()},
                   {"version", settings.Version},
                   {"secondFactorRequired", session ? session->SecondFactorPending : settings.SecondFactor}};
    // The key is offered only to a signed-in client.
    if (session && settings.Encryption) {
        status["cePublicKey"] = ctx.State.Keys.PublicKeyBase64();
        status["ceAlgorithm"] = "NaCL";
    }
    return Reply::Json(status);
}

Reply HandleMessages(Context& ctx) {
    // The first route segment names the table; an unknown name yields 404 with that name as the
    // message argument.
    const auto table = MessageTable(ctx.Args.at(0));
    if (!table)
        return Reply::Refused({404, keys::NotFound, {ctx.Args.at(0)}});
    return Reply::Json(*table);
}

Reply HandleLogin(Context& ctx) {
    const auto form = ParseForm(ctx.Req.body);
    const auto field = [&form](const char* name) {
        const auto it = form.find(name);
        return it == form.end() ? std::string() : it->second;
    };
    std::string domain = field("domain");
    std::string name = field("username");
    // A non-empty username field wins over login, and then the domain field is used as sent.
    if (name.empty()) {
        // "domain\user" or a bare user name in the login field.
        const std::string login = field("login");
        const std::size_t slash = login.find('\\');
        // For "CORP\alice" the name becomes alice and the domain CORP, replacing any domain field;
        // without a backslash the whole text is the name and the domain field stays.
        name = slash == std::string::npos ? login : login.substr(slash + 1);
        if (slash != std::string::npos)
            domain = login.substr(0, slash);
    }
    if (domain.empty())
        domain = "SYSTEM";
    User* user = ctx.State.Data.FindUser(domain, name);
    // An unknown user, a user with no password and a wrong password all get the same 401, and a
    // user without a password can never sign in by form.
    if (!user || user->Password.empty() || user->Password != field("password"))
        return Reply::Refused({401, keys::LoginFailed});
    return SignIn(ctx, *user, false);
}

Reply HandleCertLogin(Context& ctx) {
    const auto form = ParseForm(ctx.Req.body);
    const auto it = form.find("authCert");
    // A missing field or text that is not valid Base64 leaves der empty.
    const auto der = it == form.end() ? std::nullopt : FromBase64(it->second);
    // Without a configured client CA no certificate is checked, so certificate sign-in is refused.
    const auto subject = der && !ctx.State.Config.ClientCaPem.empty()
                             ? VerifyClientCertificate(*der, ctx.State.Config.ClientCaPem)
                             : std::nullopt;
    // The first user in list order whose stored subject equals the verified RFC 2253 subject
    // exactly is signed in; users with no subject never match.
    if (subject)
        for (User& user : ctx.State.Data.Users)
            if (!user.CertificateSubject.empty() && user.CertificateSubject == *subject)
                return SignIn(ctx, user, true);
    return Reply::Refused({401, keys::LoginFailed});
}

Reply HandleLoginStatus(Context& ctx) {
    Session* session = ctx.CurrentSession();
    // at() throws when the stored index no longer names a user; without a session the reply is the
    // signed-out state.
    const User* user = session ? &ctx.State.Data.Users.at(session->UserIndex) : nullptr;
    return Reply::Json(LoginState(ctx, user, session));
}

Reply HandleUserConfig(Context& ctx) {
    User* user = nullptr;
    // Allowed while the second factor is still open, so a client can read its settings before
    // finishing sign-in.
    if (auto refusal = ctx.RequireUser(user, true))
        return Reply::Refused(*refusal);
    return Reply::Json({{"username", user->Name},
                        {"domain", user->Domain},
                        {"accessCodeTimeout", ctx.State.Config.AccessCodeTimeout},
                        {"hasAccessCode", !user->AccessCode.empty()},
                        {"loginPasswordRequirements", Requirements(8, 1, 1, 1, 0)},
                        {"accessCodeRequirements", Requirements(4, 0, 0, 0, 0)},
                        {"lang", user->Locale}});
}

// Accepts a pending session as well, since this is where a pending second factor gets closed.
Reply HandleSecondFactor(Context& ctx) {
    User* user = nullptr;
    if (auto refusal = ctx.RequireUser(user, true))
        return Reply::Refused(*refusal);
    const auto form = ParseForm(ctx.Req.body);
    const auto code = form.find("securityCode");
    const auto key = form.find("key");
    // A key from the client only counts for a user who has none yet;
    // otherwise a client could pick the secret it answers for.
    const std::string secret =
        !user->TotpSecret.empty() || key == form.end() ? user->TotpSecret : key->second;
    // The program sends the accepted code a second time, so a code stays good
    // for its whole time window.
    if (code == form.end() || !TotpVerify(secret, code->second, std::time(nullptr)))
        return Reply::Refused({500, keys::SecondFactorInvalid});
    // CurrentSession is non-null here because RequireUser just found it.
    ctx.CurrentSession()->SecondFactorPending = false;
    return Reply::Json(json::object());
}

} // namespace vsim
