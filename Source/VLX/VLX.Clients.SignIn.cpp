// Server status, sign-in by password or certificate, the sign-in state, the user's
// configuration, the second factor, and the account operations around them.

#include "VLX.Clients.h"

#include "Oxa.Wipe.h"
#include "VLX.Clients.Answer.h"
#include "VLX.Json.Answer.h"
#include "VLX.ProgramInfo.h"
#include "VLX.RESTsend.Escape.h"

#include <QUrlQuery>

namespace VLX {

namespace {

const QString kNotVaultik =
    QStringLiteral("Getting Vaultik server status failed: %1 is not a Vaultik server (%2)");

void AddClientLines(TBodyStringList& form, const QString& name, const QString& version,
                    const QString& build) {
    if (!name.isEmpty())
        form.Add(QStringLiteral("clientName"), name);
    if (!version.isEmpty())
        form.Add(QStringLiteral("clientVersion"), version);
    if (!build.isEmpty())
        form.Add(QStringLiteral("clientBuild"), build);
}

void ReadRequirements(const TJsonValue& json, const char* key, TRequirements& requirements) {
    const TJsonValue* object = ReadTypedObject(json, key);
    requirements = TRequirements();
    if (!object)
        return;
    ReadTypedInt(*object, "minLength", requirements.MinLength);
    ReadTypedInt(*object, "minLower", requirements.MinLower);
    ReadTypedInt(*object, "minUpper", requirements.MinUpper);
    ReadTypedInt(*object, "minDigits", requirements.MinDigits);
    ReadTypedInt(*object, "minSpecial", requirements.MinSpecials);
    ReadTypedDouble(*object, "minEntropy", requirements.MinEntropy);
}

QString TypeName(TGenerateType type) {
    return type == gtAccessCode ? QStringLiteral("accessCode") : QStringLiteral("login");
}

} // namespace

// ---------------------------------------------------------------- status

bool TVlxClient::Status(bool /*loadMessages*/) {
    return Guarded([this] {
        EnsureTransport();
        ClearError(true);
        Oxa::WipedBytes answer;
        const bool sent = FHTTP->OpenGet(FBaseURL + StatusPath(), &answer.Bytes(), true);
        if (!CheckResponse(*FHTTP, sent, answer.Bytes())) {
            // Nothing arrived: the transport's reason (name not found, refused, no answer,
            // certificate refused and why) stays as it is.
            if (sent)
                SetError(FError.ErrorCode, kNotVaultik.arg(FBaseURL, GetErrorMsg()), FError.ErrorKey);
            return false;
        }
        FResponseSize = int(answer.Bytes().size());
        // A failure here leaves error 410 but does not stop the status check.
        if (ErrorMessages().Empty())
            SetLanguage(vlxlngEnglish);
        ReadStatus(answer.Bytes());
        if (FVlxProduct != u"Vaultik" && FVlxProduct != u"Vaultik5") {
            SetError(
                FError.ErrorCode,
                kNotVaultik.arg(FBaseURL, FVlxProduct.isEmpty()
                                              ? QStringLiteral("its status names no product")
                                              : QStringLiteral("it names itself \"%1\"").arg(FVlxProduct)),
                FError.ErrorKey);
            return false;
        }
        return true;
    });
}

void TVlxClient::ReadStatus(const QByteArray& answer) {
    TJsonDocument json;
    ParseAnswer(answer, json);
    FVlxProduct.clear();
    ReadTypedText(json, "product", FVlxProduct);
    ReadTypedText(json, "apiVersion", FVlxApiVersion);
    ReadTypedInt64(json, "gmtTime", FVlxGmtTime);
    ReadTypedText(json, "serverTime", FVlxServerTime);
    ReadTypedText(json, "version", FVlxVersion);
    FSecondFactorRequired = ReadTypedBool(json, "secondFactorRequired");
    // The server offers its key only to a signed-in client.
    if (!FConnected)
        return;
    if (JsonMember(json, "cePublicKey")) {
        QString key;
        ReadTypedText(json, "cePublicKey", key);
        SetVLXServerCePublicKey(key);
    }
    if (VLXServerPublicKeyBytes().isEmpty())
        return;
    QString algorithm;
    ReadTypedText(json, "ceAlgorithm", algorithm);
    SetVLXServerCeAlgorithm(algorithm);
    if (algorithm == u"NaCL") {
        // Each such status gives the client a new key pair; when libsodium fails, encryption is off.
        SetNaCLEncryption(nullptr);
        SetNaCLEncryption(std::make_unique<TSaltyClientEncryption>());
    }
}

// ---------------------------------------------------------------- sign-in

bool TVlxClient::Connect(const QByteArray* certificate, const QString& clientName,
                         const QString& clientVersion, const QString& clientBuild, bool forceDisconnect) {
    if (FConnected)
        return true;
    bool authenticated = false;
    const bool answered = Guarded([&] {
        EnsureTransport();
        ClearError(true);
        SetLanguage(vlxlngEnglish);
        TBodyStringList form;
        if (certificate) {
            form.Add(QStringLiteral("authCert"), QString::fromLatin1(certificate->toBase64()));
        } else {
            QString login = FUserName;
            if (!FDomain.isEmpty()) {
                login = FDomain + u'\\' + FUserName;
                form.Add(QStringLiteral("username"), FUserName);
                form.Add(QStringLiteral("domain"), FDomain);
            }
            form.Add(QStringLiteral("login"), login);
            form.Add(QStringLiteral("password"), FPassword);
        }
        AddClientLines(form, clientName, clientVersion, clientBuild);
        Oxa::WipedBytes answer;
        const bool sent = certificate ? FHTTP->PostCert(FBaseURL + CertLoginPath(), form, &answer.Bytes())
                                      : FHTTP->Post(FBaseURL + LoginPath(), form, &answer.Bytes());
        if (!CheckResponse(*FHTTP, sent, answer.Bytes()))
            return false;
        FResponseSize = int(answer.Bytes().size());
        ReadLoginState(answer.Bytes(), authenticated);
        WipeStrings({wipPassword});
        return true;
    });
    FConnected = answered && authenticated;
    FConnectedByCertificate = FConnected && certificate;
    if (!FConnected && forceDisconnect && FHTTP) {
        // A half-made session (its cookie) goes with the transport; the reason stays shown.
        const TVlxErrorState reason = FError;
        ReplaceTransport(nullptr);
        FError = reason;
    }
    return FConnected;
}

void TVlxClient::ReadLoginState(const QByteArray& answer, bool& authenticated) {
    TJsonDocument json;
    ParseAnswer(answer, json);
    authenticated = ReadTypedBool(json, "authenticated");
    ReadTypedText(json, "uid", FUid);
    FVlxUser = ReadTypedBool(json, "VLX_USER");
    FVlxAdmin = ReadTypedBool(json, "VLX_ADMIN");
    FCfgAdmin = ReadTypedBool(json, "CFG_ADMIN");
    FUserManager = ReadTypedBool(json, "USER_MANAGER");
    FSafeBoxUser = ReadTypedBool(json, "SAFEBOX_USER");
    FSafeBoxAdmin = ReadTypedBool(json, "SAFEBOX_ADMIN");
    FSafeBoxManager = ReadTypedBool(json, "SAFEBOX_MANAGER");
    FAuditor = ReadTypedBool(json, "AUDITOR");
    FSecurityOfficer = ReadTypedBool(json, "SECURITY_OFFICER");
    ReadTypedText(json, "locale", FLocale);
    FSecondFactorRequired = ReadTypedBool(json, "secondFactorRequired");
    ReadTypedInt(json, "accessCodeTimeout", FAccessCodeValidityTimeoutSec);
    FHasAccessCode = ReadTypedBool(json, "hasAccessCode");
    FMustConfigureSecondFactor = ReadTypedBool(json, "mustConfigureSecondFactor");
}

bool TVlxClient::LoginStatus(bool& authenticated, bool callEvents) {
    const bool read =
        Run([this](TRESTsend& http,
                   QByteArray* answer) { return http.OpenGet(FBaseURL + LoginStatusPath(), answer, true); },
            [&](const QByteArray& answer) {
                ReadLoginState(answer, authenticated);
                return true;
            },
            callEvents);
    return read && Status(true);
}

bool TVlxClient::InvitationCode(const QString& invitation, bool checkBase, QString& code, QString& query) {
    TVlxUrlParts parts;
    ParseURL(invitation, parts);
    if (checkBase && !FBaseURL.isEmpty()) {
        TVlxUrlParts base;
        ParseURL(FBaseURL, base);
        if (base.Host.compare(parts.Host, Qt::CaseInsensitive) != 0) {
            FError.ErrorCode = InvitationErrorCode;
            return false;
        }
    }
    if (FBaseURL.isEmpty())
        FBaseURL = InvitedBaseURL(FBaseURL, parts.Protocol, parts.Host, parts.Port, parts.Path);
    query = parts.Params;
    const QUrlQuery items(parts.Params);
    code = items.hasQueryItem(QStringLiteral("code")) ? items.queryItemValue(QStringLiteral("code"))
                                                      : parts.Params;
    return true;
}

bool TVlxClient::GetUserConfiguration(const QString& invitation, bool checkBase) {
    if (FConnected && !invitation.isEmpty())
        return false;
    QString path = UserConfigPath();
    if (!invitation.isEmpty()) {
        QString code, query;
        if (!InvitationCode(invitation, checkBase, code, query))
            return false;
        path = InvitedUserConfigPath(code);
    }
    return Run(
        [&](TRESTsend& http, QByteArray* answer) { return http.OpenGet(FBaseURL + path, answer, true); },
        [this](const QByteArray& answer) {
            // A broken key only stops the reading: what came before it is kept.
            try {
                ReadUserConfiguration(answer);
            } catch (const EVlxError& error) {
                SetException(error);
            }
            return true;
        });
}

void TVlxClient::ReadUserConfiguration(const QByteArray& answer) {
    TJsonDocument json;
    ParseAnswer(answer, json);
    ReadTypedText(json, "username", FUserName);
    ReadTypedText(json, "domain", FDomain);
    ReadTypedInt(json, "accessCodeTimeout", FAccessCodeValidityTimeoutSec);
    FHasAccessCode = ReadTypedBool(json, "hasAccessCode");
    ReadRequirements(json, "loginPasswordRequirements", FLoginPasswordRequirements);
    ReadRequirements(json, "accessCodeRequirements", FAccessCodeRequirements);
    QString language;
    ReadTypedText(json, "lang", language);
    if (!language.isEmpty())
        SetLanguage(VlxLanguageOfCode(language));
}

bool TVlxClient::SecondFactor(const QString& securityCode, const QString& totpKey) {
    TBodyStringList form;
    form.Add(QStringLiteral("securityCode"), securityCode);
    if (!totpKey.isEmpty())
        form.Add(QStringLiteral("key"), totpKey);
    return Run([&](TRESTsend& http, QByteArray* answer) {
        return http.OpenPost(FBaseURL + SecondFactorPath(), form, answer);
    });
}

// ---------------------------------------------------------------- account operations

bool TVlxClient::RegisterSecondFactor(QString& secretKeyUri, const QString& securityKey,
                                      const QString& issuer, const QString& userName, const QString& domain) {
    const bool own = userName.isEmpty() && domain.isEmpty();
    const QString name = own ? FUserName : userName;
    const QString accountDomain = own ? FDomain : domain;
    TBodyStringList form;
    form.Add(QStringLiteral("issuer"), issuer);
    form.Add(QStringLiteral("account"),
             accountDomain.isEmpty() ? name : QStringLiteral("%1 (%2)").arg(name, accountDomain));
    form.Add(QStringLiteral("key"), securityKey);
    return Run(
        [&](TRESTsend& http, QByteArray* answer) {
            const QString url = FBaseURL + SecondFactorRegPath();
            return issuer.isEmpty() ? http.OpenPost(url, form, answer)
                                    : http.OpenOptions(url, form, answer, true);
        },
        [&](const QByteArray& answer) {
            secretKeyUri = AnswerText(answer, "secretKeyUri");
            return true;
        });
}

bool TVlxClient::GetSecondFactorQR(const QString& secretKeyUri, QByteArray& picture) {
    return Run(
        [&](TRESTsend& http, QByteArray* answer) {
            return http.OpenGet(FBaseURL + SecondFactorQRPath(EscapeQueryValue(secretKeyUri)), answer, true);
        },
        [&](const QByteArray& answer) {
            picture = answer;
            return true;
        });
}

bool TVlxClient::SetNewAccessCode(const QString& newCode) {
    return Run([&](TRESTsend& http, QByteArray* answer) {
        Oxa::WipedBytes body(JsonTextObject(
            {{"accesscode_new", SealedValue(newCode)}, {"accesscode_repeat", SealedValue(newCode)}}));
        return http.Post(FBaseURL + NewAccessCodePath(), body.Bytes(), answer);
    });
}

bool TVlxClient::GeneratePasswordOrAccCode(TGenerateType type, const QString& invitation, QString& newValue,
                                           bool checkBase) {
    QString path = GeneratePasswordPath(type);
    if (!invitation.isEmpty()) {
        QString code, query;
        if (!InvitationCode(invitation, checkBase, code, query))
            return false;
        path = InvitedGeneratePasswordPath(code, type);
    }
    return Run(
        [&](TRESTsend& http, QByteArray* answer) { return http.Get(FBaseURL + path, answer, true); },
        [&](const QByteArray& answer) { return OpenedValue(AnswerText(answer, "password"), newValue); });
}

bool TVlxClient::CheckPasswordCorrectness(TGenerateType type, const QString& invitation,
                                          const QString& password, TCheckPasswordResult& result,
                                          bool checkBase) {
    TBodyStringList form;
    form.Add(QStringLiteral("password"), password);
    form.Add(QStringLiteral("type"), TypeName(type));
    if (!invitation.isEmpty()) {
        QString code, query;
        if (!InvitationCode(invitation, checkBase, code, query))
            return false;
        form.Add(QStringLiteral("code"), code);
    }
    return Run(
        [&](TRESTsend& http, QByteArray* answer) {
            return http.Options(FBaseURL + PasswordCheckPath(), form, answer, true);
        },
        [&](const QByteArray& answer) {
            TJsonDocument json;
            ParseAnswer(answer, json);
            result = TCheckPasswordResult();
            result.TimeToCrackOffline = JsonText(json, "timeToCrackOffline").value_or(QString());
            result.TimeToCrackOnline = JsonText(json, "timeToCrackOnline").value_or(QString());
            result.SecondsToCrackOffline = JsonInt64(json, "secondsToCrackOffline").value_or(0);
            result.SecondsToCrackOnline = JsonInt64(json, "secondsToCrackOnline").value_or(0);
            if (const TJsonValue* entropy = JsonMember(json, "entropy"); entropy && entropy->IsNumber())
                result.Entropy = entropy->GetDouble();
            result.Lowercase = JsonInt(json, "lowercase", 0);
            result.Uppercase = JsonInt(json, "uppercase", 0);
            result.Digits = JsonInt(json, "digits", 0);
            result.Special = JsonInt(json, "special", 0);
            result.Len = JsonInt(json, "len", 0);
            result.LowercaseBad = JsonBool(json, "lowercaseBad", false);
            result.UppercaseBad = JsonBool(json, "uppercaseBad", false);
            result.DigitsBad = JsonBool(json, "digitsBad", false);
            result.SpecialBad = JsonBool(json, "specialBad", false);
            result.EntropyBad = JsonBool(json, "entropyBad", false);
            return true;
        });
}

bool TVlxClient::SetPasswordToInvitedUser(const QString& invitation, const QString& newPassword,
                                          bool checkBase) {
    QString code, query;
    if (!InvitationCode(invitation, checkBase, code, query))
        return false;
    return Run(
        [&](TRESTsend& http, QByteArray* answer) {
            Oxa::WipedBytes body(JsonTextObject(
                {{"password_new", SealedValue(newPassword)}, {"password_repeat", SealedValue(newPassword)}}));
            return http.Post(FBaseURL + InitUserPath(query), body.Bytes(), answer);
        },
        [this](const QByteArray& answer) {
            TJsonDocument json;
            ParseAnswer(answer, json);
            FDomain = JsonText(json, "domain").value_or(FDomain);
            FUserName = JsonText(json, "username").value_or(FUserName);
            return true;
        });
}

bool TVlxClient::GetAbout(QByteArray& page) {
    return Guarded([&] {
        ClearError(true);
        // A transport of its own: the page needs no session.
        TRESTsend http(nullptr, QString());
        http.SSL().SetSettings(FTls);
        if (FConnectionTimeout != 0)
            http.SetConnectTimeout(FConnectionTimeout);
        const bool sent = http.OpenGet(FBaseURL + AboutPath(), &page, false);
        return CheckResponse(http, sent, page);
    });
}

} // namespace VLX
