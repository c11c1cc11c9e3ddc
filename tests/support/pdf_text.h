// The text pdftotext gives back from our reports, as the tests read it.
#pragma once

#include <QString>
#include <QStringList>

#include <string>
#include <utility>

namespace vc::test {

inline std::string Normalised(const std::string& text) {
    QString s = QString::fromStdString(text);
    // The PDF's fonts set "fi", "fl" and the like as ligatures, which pdftotext gives back
    // as one character; a temporary folder named "vc-…fl…" must still read as itself.
    const std::pair<char16_t, const char*> ligatures[] = {{u'\uFB00', "ff"},
                                                          {u'\uFB01', "fi"},
                                                          {u'\uFB02', "fl"},
                                                          {u'\uFB03', "ffi"},
                                                          {u'\uFB04', "ffl"}};
    for (const auto& [ligature, letters] : ligatures)
        s.replace(QChar(ligature), QLatin1String(letters));
    QStringList lines;
    for (const QString& l : s.split('\n'))
        lines << l.simplified();
    return lines.join('\n').toStdString();
}

} // namespace vc::test
