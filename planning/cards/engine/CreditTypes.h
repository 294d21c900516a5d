#pragma once
// What the card engine's three classes share: the enumerations of the card
// screen, the total arrays by pay kind, one line of the summary lists, and
// the failure of a repayment plan that runs too long.
//
// The enumerations are kept by the screen's combos and settings by value, so
// each value is its position.
#include "Currency.h"
#include "DefineUnit.h"
#include "Exceptions.h"

#include <QDate>

#include <array>
#include <memory>
#include <optional>
#include <vector>

// How the screen repays a month's purchases.
enum TPayMethod : std::uint8_t {
    pmNextMonth = 0,  // the whole month in the next payment
    pmBunkatu = 1,    // instalments and bonus payments
};

// How an instalment plan is cut into months.
enum TBunkatuType : std::uint8_t {
    btKaisu = 0,     // a number of instalments
    btTeigaku = 1,   // a fixed monthly amount
    btBunsOnly = 2,  // bonus payments only
};

// Which repayment rows DeleteHensai removes.
enum TDeleteMode : std::uint8_t {
    dmHemsaiAll = 0,
    dmHemsaiSelect = 1,
    dmSeikyuOnly = 2,
    dmNextMonthOnly = 3,
    dmBunkatuOnly = 4,
    dmBunusOnly = 5,
    dmInputAnly = 6,
};

// Which rows the overview totals take.
enum TGaiyoeMode : std::uint8_t {
    gmThisOnly = 0,  // the shown month only
    gmToThis = 1,    // everything up to the shown month
    gmAll = 2,       // everything
};

// A row before, in or after the shown month.
enum TAge : std::uint8_t {
    agPre = 0,
    agNow = 1,
    agFut = 2,
};

// The rows that are not loaded: up to the shown period, and the rest.
enum TSumAge : std::uint8_t {
    saCurr = 0,
    saOthe = 1,
};

// Amounts by pay kind pkNon..pkManual; pkSum holds the sum of the other six.
using TSyukeiGaku = std::array<zk::Currency, pkSum + 1>;
using TSyukeiSumGakuSet = std::array<TSyukeiGaku, saOthe + 1>;

struct TSyukeiGakuData {
    TSyukeiGaku TaisyouSumGaku{};  // what the current repayment method adjusts
    TSyukeiGaku AllSumGuku{};      // what the current overview mode shows
};

// One line of a summary list: the rows of one bill (or of no bill), months and pay kind.
class TCreditSumData {
public:
    std::optional<int> ReceiptNo;  // the voucher of a bill or bill payment; none for other rows
    TDataStyle DataStyle = dsNon;  // of the first row of the line: 3, 6, 9 or 0
    TPayKind PayKind = pkNon;
    QDate Getudo;     // CREDITGETUDO; null when empty
    QDate PayGetudo;  // PAYGETUDO; null when empty
    zk::Currency Gaku;
};

using TCreditSumList = std::vector<std::unique_ptr<TCreditSumData>>;
using TCreditSumListSet = std::array<TCreditSumList, agFut + 1>;

// A repayment plan ran past its limit in years.
class EKikanOverError : public zk::Exception {
public:
    using zk::Exception::Exception;
};
