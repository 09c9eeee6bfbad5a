// Reading the user's identity from the subject alternative names of the
// single-sign-on certificate, with OpenSSL.

#include "Sentiq.CertInfo.h"

#include <openssl/bio.h>
#include <openssl/objects.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstring>
#include <memory>

namespace Sentiq {

namespace {

// The other-names the identity is read from, by OID. The hardware token is a
// flag, not a text, and has no field.
struct TOtherName {
    const char* Oid;
    QByteArray TSentiqCertInfo::*Field;
};
const TOtherName OtherNames[] = {
    {"2.5.4.3", &TSentiqCertInfo::Cn},
    {"2.5.4.49", &TSentiqCertInfo::Fdn},
    {"1.3.6.1.1.16.1", &TSentiqCertInfo::Guid},
    {"2.5.4.45", &TSentiqCertInfo::ConnectorId},
    {"2.5.4.72", nullptr},
};
const QByteArray HwTokenPresent = QByteArrayLiteral("hwTokenPresent");

struct TBioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct TX509Free {
    void operator()(X509* cert) const { X509_free(cert); }
};
struct TNamesFree {
    void operator()(GENERAL_NAMES* names) const { GENERAL_NAMES_free(names); }
};

QByteArray Bytes(const ASN1_STRING* text) {
    return QByteArray(reinterpret_cast<const char*>(ASN1_STRING_get0_data(text)), ASN1_STRING_length(text));
}

// The value's string bytes; the kinds that hold no string give none.
QByteArray OtherNameValue(const ASN1_TYPE* value) {
    if (!value || value->type == V_ASN1_BOOLEAN || value->type == V_ASN1_OBJECT || value->type == V_ASN1_NULL)
        return {};
    return Bytes(value->value.asn1_string);
}

const TOtherName* KnownOtherName(const ASN1_OBJECT* oid) {
    char text[80] = {};
    if (OBJ_obj2txt(text, sizeof text, oid, 1) <= 0)
        return nullptr;
    for (const TOtherName& known : OtherNames)
        if (std::strcmp(known.Oid, text) == 0)
            return &known;
    return nullptr;
}

} // namespace

bool ReadSentiqCertInfo(const QByteArray& der, TSentiqCertInfo& info) {
    info = TSentiqCertInfo();
    std::unique_ptr<BIO, TBioFree> bio(BIO_new_mem_buf(der.constData(), int(der.size())));
    std::unique_ptr<X509, TX509Free> cert(bio ? d2i_X509_bio(bio.get(), nullptr) : nullptr);
    if (!cert)
        return false;
    std::unique_ptr<GENERAL_NAMES, TNamesFree> names(
        static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(cert.get(), NID_subject_alt_name, nullptr, nullptr)));
    if (!names)
        return false;
    bool read = false;
    // A later name of a kind overwrites an earlier one.
    for (int i = 0; i < sk_GENERAL_NAME_num(names.get()); ++i) {
        const GENERAL_NAME* name = sk_GENERAL_NAME_value(names.get(), i);
        switch (name->type) {
        case GEN_IPADD:
            if (ASN1_STRING_length(name->d.iPAddress) >= 4) {
                const unsigned char* ip = ASN1_STRING_get0_data(name->d.iPAddress);
                info.IpAddress = QByteArray::number(ip[0]) + '.' + QByteArray::number(ip[1]) + '.' +
                                 QByteArray::number(ip[2]) + '.' + QByteArray::number(ip[3]);
                read = true;
            }
            break;
        case GEN_EMAIL:
            info.Mail = Bytes(name->d.rfc822Name);
            read = true;
            break;
        case GEN_OTHERNAME:
            if (const TOtherName* known = KnownOtherName(name->d.otherName->type_id)) {
                const QByteArray value = OtherNameValue(name->d.otherName->value);
                if (known->Field)
                    info.*known->Field = value;
                else
                    info.HwTokenPresent = value == HwTokenPresent;
                read = true;
            }
            break;
        default:
            break;
        }
    }
    return read;
}

} // namespace Sentiq
