/*
 * Works out where the columns of a banded record go, from the Bands and Columns vectors alone.
 * BandRows filters the columns and groups them into rows; the shown bands, line counts, widths,
 * Describe and Place all build on it, so a change to its filter reaches them too. Nothing is
 * cached, so an edit to the public vectors counts from the next call on.
 */
#include "BandLayout.h"

#include <algorithm>
#include <map>

TBandColumn* TBandLayout::Find(const QString& fieldName)
{
    // With duplicate names the first column wins. The pointer leads into Columns and goes stale
    // when that vector reallocates.
    for (TBandColumn& c : Columns)
        if (c.FieldName.compare(fieldName, Qt::CaseInsensitive) == 0) return &c;
    return nullptr;
}

const TBandColumn* TBandLayout::Find(const QString& fieldName) const
{
    // The non-const overload just searches and changes nothing, so the cast does not alter a const
    // layout.
    return const_cast<TBandLayout*>(this)->Find(fieldName);
}

bool TBandLayout::SetVisible(const QString& fieldName, bool on)
{
    TBandColumn* c = Find(fieldName);
    if (c) c->Visible = on;
    return c != nullptr;
}

void TBandLayout::SetLines(const QString& fieldName, int lines)
{
    if (TBandColumn* c = Find(fieldName)) c->Lines = std::clamp(lines, 1, 3);
}

std::vector<std::vector<int>> TBandLayout::BandRows(int band) const
{
    // The map sorts by row number, and an unused number leaves no gap: columns in rows 0 and 2
    // come out as entries 0 and 1. Within a row the order is that of Columns.
    std::map<int, std::vector<int>> rows;
    if (band < 0 || band >= int(Bands.size()) || !Bands[size_t(band)].Visible) return {};
    for (int i = 0; i < int(Columns.size()); ++i) {
        const TBandColumn& c = Columns[size_t(i)];
        if (c.Band == band && c.Visible) rows[c.Row].push_back(i);
    }
    std::vector<std::vector<int>> out;
    for (auto& [row, cols] : rows) out.push_back(std::move(cols));
    return out;
}

std::vector<int> TBandLayout::ShownBands() const
{
    std::vector<int> out;
    for (int b = 0; b < int(Bands.size()); ++b)
        if (!BandRows(b).empty()) out.push_back(b);
    return out;
}

namespace {
int rowLines(const TBandLayout& l, const std::vector<int>& row)
{
    int n = 1;
    for (int i : row) n = std::max(n, l.Columns[size_t(i)].Lines);
    return n;
}
int rowWidth(const TBandLayout& l, const std::vector<int>& row)
{
    int w = 0;
    // Place clamps negative widths the same way, so its running sum ends at this total.
    for (int i : row) w += std::max(0, l.Columns[size_t(i)].Width);
    return w;
}
}  // namespace

int TBandLayout::BandLines(int band) const
{
    int n = 0;
    for (const auto& row : BandRows(band)) n += rowLines(*this, row);
    return n;
}

int TBandLayout::RecordLines() const
{
    int n = 1;
    for (int b : ShownBands()) n = std::max(n, BandLines(b));
    return n;
}

int TBandLayout::BandWidth(int band) const
{
    int w = 0;
    for (const auto& row : BandRows(band)) w = std::max(w, rowWidth(*this, row));
    return w;
}

QStringList TBandLayout::Describe() const
{
    QStringList bands;
    for (int b : ShownBands()) {
        QStringList rows;
        for (const auto& row : BandRows(b)) {
            QStringList cols;
            for (int i : row) {
                const TBandColumn& c = Columns[size_t(i)];
                QString name = c.FieldName.isEmpty() ? c.Caption : c.FieldName;
                if (c.Lines > 1) name += u'*' + QString::number(c.Lines);
                cols << name;
            }
            rows << cols.join(u',');
        }
        bands << rows.join(QStringLiteral(" / "));
    }
    return bands;
}

std::vector<TBandCell> TBandLayout::Place(int band, int width, int height) const
{
    std::vector<TBandCell> out;
    const auto rows = BandRows(band);
    // At least 1, since a band without shown columns has 0 lines and the divisions below need a
    // divisor.
    const int lines = std::max(1, BandLines(band));
    const int shown = [&] {
        const auto s = ShownBands();
        return int(std::find(s.begin(), s.end(), band) - s.begin());
    }();
    int line = 0;
    for (const auto& row : rows) {
        // Both edges come from the running line count, so rounding does not add up: three one-line
        // rows in 50 pixels have their edges at 0, 16, 33 and 50.
        const int top = line * height / lines;
        line += rowLines(*this, row);
        const int bottom = line * height / lines;
        const int natural = std::max(1, rowWidth(*this, row));
        int acc = 0;
        for (size_t k = 0; k < row.size(); ++k) {
            const int left = acc * width / natural;
            acc += std::max(0, Columns[size_t(row[k])].Width);
            // The last column runs to the full width, taking up the rounding and filling rows
            // whose widths are all 0. Widths 30 and 70 in 150 pixels give 0 to 45 and 45 to 150.
            const int right = k + 1 == row.size() ? width : acc * width / natural;
            out.push_back({row[k], shown, QRect(left, top, right - left, bottom - top)});
        }
    }
    return out;
}
