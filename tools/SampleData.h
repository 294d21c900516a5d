#pragma once
// The sample master data of a new book, as the generator writes it into the
// initial-data script. Counts and code ranges are checked by the generator.
#include "DefineUnit.h"

#include <QDate>
#include <QList>
#include <QStringView>

#include <optional>

// Start dates of the sample accounts: the first rows, and the ones added later.
enum class SampleStart { Old, Later };
inline const QDate SampleOldStart(1980, 1, 1);
inline const QDate SampleLaterStart(2003, 7, 17);

// How a card or loan is paid, when not the plain defaults.
struct SamplePayment {
    int furikomibi;
    int cycle;
    THoliDayShift holidayShift;
    bool autoPay;
    int aiteCode;
};

// One HIMOKU row. The reading is written as spoken (small kana allowed); the
// generator turns it into the stored fuzzy-search form.
struct SampleCategory {
    int code;
    int pos;
    QStringView name;
    QStringView reading;
    int bunrui;
    int oyaCode;
    SampleStart start;
    int zeiatukai;
    bool system = false;
    std::optional<SamplePayment> payment = std::nullopt;
};

// A SHOP or PERSON row; an empty reading means the name is read as written.
struct SampleName {
    int code;
    QStringView name;
    QStringView reading;
};

// First-level SHOPLIST rows of one category.
struct SampleShopList {
    int himokuCode;
    QList<int> shops;
};

struct SampleTaxRate {
    int dataNo;
    int himokuCode;
    QDate startDate;
    int rate;
};

extern const char* const SampleItemLists;
extern const QList<SampleCategory> SampleCategories;
extern const QList<SampleName> SampleShops;
extern const QList<SampleShopList> SampleShopLists;
extern const QList<SampleName> SamplePersons;
extern const QList<SampleTaxRate> SampleTaxRates;
extern const QList<int> SampleItemListGaps;
inline constexpr int SampleItemListFirstNo = 3;
