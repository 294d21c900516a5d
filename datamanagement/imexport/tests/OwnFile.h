#pragma once
// Own-format files written by hand for the import's tests.
#include <QString>
#include <QStringList>

#include <map>

// One record of 41 values: plain ones with the given positions replaced
// (values as they stand in the file, quotes included).
inline QString OwnLine(const std::map<int, QString>& over = {})
{
    QStringList v{"1", "\"2024/05/01\"", "1", "\"食費\"", "\"現金\"", "500", "1", "0", "", "\"\"",
                  "\"\"", "\"\"", "\"\"", "False", "0", "1", "1", "1", "\"\"", "\"\"",
                  "", "0", "\"\"", "False", "False", "1", "\"u\"", "\"2024/05/01 10:00:00\"", "", "\"\"",
                  "\"\"", "\"\"", "\"\"", "", "", "\"\"", "", "", "", "\"\"",
                  "\"\""};
    for (const auto& [pos, text] : over) v[pos] = text;
    return v.join(u',');
}

inline QString OwnFile(const QStringList& lines)
{
    return QStringLiteral("ZumiExportStlye_4\r\n") + lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}
