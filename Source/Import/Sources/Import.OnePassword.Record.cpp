// The record of a 1PUX item and the server object it becomes.

#include "Import.OnePassword.h"

#include "Oxa.Wipe.h"

namespace Import {

using namespace VLX;

namespace {

const QString CrLf = QStringLiteral("\r\n");

// The name of a "name=value" line; a line without "=" is all name.
QString LineName(const QString& line) {
    const qsizetype equals = line.indexOf(u'=');
    return equals < 0 ? line : line.left(equals);
}

// The value of the first line of that name (ignoring case), and every line of
// that name gone from the list: card data must not stay in the secret note.
QString TakeField(QStringList& lines, const QString& name) {
    QString value;
    bool found = false;
    for (qsizetype i = 0; i < lines.size();) {
        if (LineName(lines.at(i)).compare(name, Qt::CaseInsensitive) != 0) {
            ++i;
            continue;
        }
        if (!found) {
            value = lines.at(i).mid(name.size() + 1);
            found = true;
        }
        Oxa::WipeString(lines[i]);
        lines.removeAt(i);
    }
    return value;
}

} // namespace

T1PUXImportedRecord::T1PUXImportedRecord(T1PUXLoader* loader, TDirectory* parent)
    : TKeePassImportedRecord(loader, nullptr, parent) {}

T1PUXImportedRecord::T1PUXImportedRecord(const T1PUXImportedRecord& source, int index)
    : TKeePassImportedRecord(source, index), FCreditCard(source.FCreditCard) {
    if (FCreditCard)
        SetVlxType(vlxCreditCard);
}

void T1PUXImportedRecord::SetCreditCard() {
    FCreditCard = true;
    SetVlxType(vlxCreditCard);
}

TVlxObjectType T1PUXImportedRecord::GetVlxType() const {
    return FCreditCard ? vlxCreditCard : TKeePassImportedRecord::GetVlxType();
}

std::unique_ptr<TImportedRecord> T1PUXImportedRecord::Clone(int index) const {
    return std::unique_ptr<TImportedRecord>(new T1PUXImportedRecord(*this, index));
}

QString T1PUXImportedRecord::SecNoteOf(const QStringList& hidden) const {
    if (hidden.isEmpty())
        return SecNotes();
    QString text = CrLf;
    for (const QString& line : hidden)
        text += line + CrLf;
    return text;
}

std::unique_ptr<TVlxObject> T1PUXImportedRecord::CreateVlxObject() const {
    QStringList hidden = HiddenFields();
    std::unique_ptr<TVlxObject> object;
    switch (GetVlxType()) {
    case vlxCreditCard: {
        QString number = TakeField(hidden, QStringLiteral("number"));
        QString expiry = TakeField(hidden, QStringLiteral("expiry date"));
        QString cvv = TakeField(hidden, QStringLiteral("verification number"));
        QString pin = TakeField(hidden, QStringLiteral("pin"));
        object = std::make_unique<TVlxCreditCard>(UnifiedRestPathName(), Description(), Tags(), VlxRecNotes(),
                                                  SecNoteOf(hidden), number, expiry, cvv, pin);
        for (QString* text : {&number, &expiry, &cvv, &pin})
            Oxa::WipeString(*text);
        break;
    }
    case vlxFile:
    case vlxCertificate: {
        const auto* loader = dynamic_cast<const T1PUXLoader*>(Loader());
        const TImportedFileRec file = GetFile(0);
        QByteArray content;
        if (!loader || !loader->ReadAttachment(file.BinaryIdx, content))
            break;
        if (GetVlxType() == vlxCertificate) {
            object = std::make_unique<TVlxCertificate>(UnifiedRestPathName(), Description(), Tags(),
                                                       VlxRecNotes(), SecNoteOf(hidden), file.Filename,
                                                       QString(), Password(), content);
        } else {
            // The file kind has no password of its own: it travels in the secret note.
            QString secNote = SecNoteOf(hidden);
            if (!secNote.isEmpty())
                secNote += CrLf;
            if (!Password().isEmpty())
                secNote += CrLf + QStringLiteral("Password=") + Password();
            object = std::make_unique<TVlxFile>(UnifiedRestPathName(), Description(), Tags(), VlxRecNotes(),
                                                secNote, file.Filename, content);
            Oxa::WipeString(secNote);
        }
        break;
    }
    case vlxAccountSec:
        object = TImportedRecord::CreateVlxObject();
        if (auto* account = dynamic_cast<TVlxSecAccount*>(object.get()); account && !hidden.isEmpty())
            account->SetSecNote(SecNoteOf(hidden));
        break;
    default:
        object = TImportedRecord::CreateVlxObject();
        break;
    }
    for (QString& line : hidden)
        Oxa::WipeString(line);
    if (object)
        object->SetMark(true);
    return object;
}

} // namespace Import
