/*
 * Keeps column widths in a map for tests, keyed by section and key, and counts writes apart from
 * reads.
 */
#pragma once
#include "FieldDispInfo.h"

#include <map>

// Widths kept in memory; counts the writes.
struct MemWidthStore : IColumnWidthStore {
    std::map<QString, int> values;
    int writes = 0;
    int ReadInteger(const QString& s, const QString& k, int def) override
    {
        // A first read also stores its default, so at() finds that key though no write was
        // counted.
        auto [it, fresh] = values.try_emplace(s + "/" + k, def);
        return it->second;
    }
    void WriteInteger(const QString& s, const QString& k, int v) override
    {
        values[s + "/" + k] = v;
        ++writes;
    }
    QString section = QStringLiteral("FrameMeisai");
    int at(const char* key) const
    {
        auto it = values.find(section + "/" + QString::fromLatin1(key));
        return it == values.end() ? -1 : it->second;
    }
};
