// CSV files through the field map, as the CSV page and vlx-import read them:
// without a map (the ready-made map whose header the file begins with), with a
// UTF-8 comma map using note titles, and with a semicolon map in the default
// code page over a row range. The same bytes are also read as a map file.

#include "FuzzLoader.h"
#include "FuzzSupport.h"
#include "Import.Csv.Files.h"

#include <QCoreApplication>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <utility>

using namespace Import;

namespace {

TCsvParamRec Map(QChar separator, TCodePage codePage, int start, int end, bool titles) {
    TCsvParamRec params;
    params.Init();
    params.Separator = separator;
    params.CodePage = codePage;
    params.StartRow = start;
    params.EndRow = end;
    params.UseNoteTitles = titles;
    const std::initializer_list<std::pair<TCsvField, const char*>> columns = {
        {NameClm, "A"},  {LoginClm, "B"}, {PasswordClm, "C"}, {AddressClm, "D"},
        {Note1Clm, "E"}, {TagsClm, "F"},  {SecNote1Clm, "G"}, {Note2Clm, "H"},
        {SiteClm, "I"},  {Tag2Clm, "AA"}, {SecNoteXClm, "J"}, {DescriptionClm, "K"}};
    for (const auto& [field, letters] : columns)
        params.ColChars[field] = QString::fromLatin1(letters);
    params.Convert();
    return params;
}

void LoadWith(const QString& path, std::optional<TCsvParamRec> params, bool secret) {
    // The loader turns every read error into its message: an exception out of it is a fault.
    TCsvLoader loader(path, std::move(params), secret, QStringLiteral("fuzz,extra"));
    Fuzz::RunLoader(loader);
}

} // namespace

// The ready-made maps are found next to the program, which takes an application object.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication application(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString path = QString::fromStdString(Fuzz::WriteInputFile(data, size, ".csv"));
    LoadWith(path, std::nullopt, false);
    LoadWith(path, Map(u',', cpUTF8, -1, -1, true), true);
    LoadWith(path, Map(u';', cpDefault, 2, 6, false), false);

    TCsvParamRec map;
    QString error;
    (void)ReadCsvMapFile(path, map, &error);
    return 0;
}
