/*
 * Takes one phone book through a merge into a PC book. MergeKakeibo copies the phone's identity
 * and tables out of its file, opens the PC book and calls CheckStatusAndMerge, which settles the
 * relation number and revision; DoMerge then runs the mergers and writes the bookkeeping in a
 * single transaction. The mergers get this object by reference and share its dictionaries, marks,
 * loader and relation rows, which DoMerge resets before the first of them runs. A refusal travels
 * back as false, and closeParent, run on every way out, rolls back what is still open and drops
 * the connection unless it is to be kept.
 */
#include "DatModMerge.h"

#include "AppRegistry.h"
#include "BackupMod.h"
#include "BookCopy.h"
#include "BookList.h"
#include "ClientDataSet.h"
#include "CommonState.h"
#include "ConnectionString.h"
#include "DataFormat.h"
#include "DatMod.h"
#include "DatModChild.h"
#include "Exceptions.h"
#include "Field.h"
#include "FormSimpleSelectData.h"
#include "Merge.h"
#include "MergeHimoku.h"
#include "MergeOther.h"
#include "MergeSiwake.h"
#include "MergeSiwakeHeader.h"
#include "DBUtility.h"
#include "Provider.h"
#include "ProjectUtil.h"
#include "Prompt.h"
#include "Query.h"
#include "SyncFiles.h"
#include "Transaction.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

using namespace MergeText;

// The TERMINAL_ID of the PC book's own row in MERGED_DB, as opposed to the rows of phones. A phone
// book that carries this value itself is turned away in MergeKakeibo.
const QString kParent = QStringLiteral("Parent");
// Stands for "nothing taken yet" where a valid time is needed: as the lower bound for a new pair
// and as the start value of the running maximum in DoMerge.
const QDateTime kNever(QDate(1900, 1, 1), QTime(0, 0));
// The three values of RELATION.TABLE_NO for which DoMerge reads a mark. They are stored in the
// book, so changing one would cut it off from the rows already there.
constexpr int kTableHeader = 1;
constexpr int kTableSiwake = 2;
constexpr int kTableHimoku = 3;

QString dateTimeText(const QDateTime& t)
{
    return t.toString(QStringLiteral("yyyy/MM/dd H:mm:ss"));
}

// A text that is never NULL (the key columns are NOT NULL).
QString text(const QString& s)
{
    return s.isNull() ? QStringLiteral("") : s;
}

// A query on the PC book's main connection with its text and named parameters already bound. Every
// key in params must occur in the SQL as a parameter; the caller still has to open or execute it.
class Sql : public zk::db::Query {
public:
    Sql(TDatMod& dm, zk::db::Transaction& t, const QString& sql, const QVariantMap& params = {})
        : zk::db::Query(dm.MainConnection(), &t)
    {
        setSql(sql);
        for (auto it = params.begin(); it != params.end(); ++it) param(it.key()).setValue(it.value());
    }
};

// The mapping rows' columns; AddRelation fills them by these positions.
std::unique_ptr<zk::ds::TClientDataSet> makeRelationClt()
{
    using zk::ds::TFieldType;
    auto ds = std::make_unique<zk::ds::TClientDataSet>();
    ds->AddField(QStringLiteral("RELATION_NO"), TFieldType::ftInteger);
    ds->AddField(QStringLiteral("SYNC_REV"), TFieldType::ftInteger);
    ds->AddField(QStringLiteral("TABLE_NO"), TFieldType::ftSmallint);
    ds->AddField(QStringLiteral("CHILD_NO"), TFieldType::ftInteger);
    ds->AddField(QStringLiteral("IDENTKEY"), TFieldType::ftInteger);
    ds->AddField(QStringLiteral("PARENT_NO"), TFieldType::ftInteger);
    ds->AddField(QStringLiteral("UPDATEUSER"), TFieldType::ftString, 20);
    ds->AddField(QStringLiteral("UPDATETIME"), TFieldType::ftDateTime);
    // Opens the set with no rows, so that AddRelation can append at once.
    ds->CreateDataSet();
    return ds;
}

}  // namespace

QDateTime TMergeLines::MergeSiwakeHeader(TDatModMerge& mod, int inRelationNo, int inSyncRev,
                                         zk::ds::TClientDataSet& inChildData, const QDateTime& inLastUpdateTime)
{
    return TMergeSiwakeHeader(mod).MergeSiwakeHeader(inRelationNo, inSyncRev, inChildData, inLastUpdateTime);
}

QDateTime TMergeLines::MergeSiwake(TDatModMerge& mod, int inRelationNo, int inSyncRev,
                                   zk::ds::TClientDataSet& inChildData, const QDateTime& inLastUpdateTime,
                                   int& outUpdateCount, int& outInsertCount)
{
    // A named object, not a temporary as in MergeSiwakeHeader, because the two counts are read
    // from it after the merge has run. If the merge throws, the caller's counts stay as they were.
    TMergeSiwake lines(mod);
    const QDateTime result = lines.MergeSiwake(inRelationNo, inSyncRev, inLastUpdateTime, inChildData);
    outUpdateCount = lines.SiwakeUpdateCount();
    outInsertCount = lines.SiwakeInsertCount();
    return result;
}

TDatModMerge::TDatModMerge() : FRelationClt(makeRelationClt()), FSiwakeClt(std::make_unique<zk::ds::TClientDataSet>())
{
    FChooseBook = [](QString& name) { return ShowSimpleSelectData(name, nullptr); };
}

TDatModMerge::~TDatModMerge()
{
    // An exception leaving a destructor would end the program, so a failed rollback or disconnect
    // is swallowed here.
    try {
        closeParent();
    } catch (...) {
    }
}

QDateTime TDatModMerge::LastUpdateTimeBound() const
{
    // An invalid time, as a new pair has, and one at or before 1900 both become kNever, so callers
    // can compare with the result without testing it first.
    return FLastUpdateTime.isValid() && FLastUpdateTime > kNever ? FLastUpdateTime : kNever;
}

void TDatModMerge::AddSiwakeHeaderMerge(int inChildNo)
{
    // The set answers the membership test and the list keeps the order: 7, 3, 7 leaves the list at
    // 7, 3.
    if (FSiwakeHeader_Merge.contains(inChildNo)) return;
    FSiwakeHeader_Merge.insert(inChildNo);
    FSiwakeHeader_MergeOrder << inChildNo;
}

void TDatModMerge::SetProgress(ISyncProgress* progress)
{
    // Null falls back to the silent progress, so FProgress can be used everywhere without a check.
    // The object passed in must outlive its use here.
    FProgress = progress ? progress : &FSilent;
}

void TDatModMerge::SetMergeLines(IMergeLines* lines)
{
    FLines = lines ? lines : &FBuiltInLines;
}

void TDatModMerge::status(const QString& text)
{
    FProgress->SetStatusText(text);
    FProgress->ProcessMessages();
}

bool TDatModMerge::ask(const QString& text, int type)
{
    // Only an explicit Yes gives true. Some callers ask a second question that offers to stop
    // after all, and there they read the Yes as a refusal.
    return zk::prompt().ask(text, zk::MsgType(type), {zk::MsgButton::Yes, zk::MsgButton::No}, zk::MsgButton::No) ==
           zk::MsgButton::Yes;
}

void TDatModMerge::AddRelation(int inRelationNo, int inSyncRev, int inTableNo, int inChildNo, int inIdentKey,
                               int inParentNo)
{
    // The columns in the order makeRelationClt gives them: a merge adds a
    // row for every line it takes.
    zk::ds::TClientDataSet& r = *FRelationClt;
    r.Append();
    r.Fields(0).SetValue(inRelationNo);
    r.Fields(1).SetValue(inSyncRev);
    r.Fields(2).SetValue(inTableNo);
    r.Fields(3).SetValue(inChildNo);
    r.Fields(4).SetValue(inIdentKey);
    r.Fields(5).SetValue(inParentNo);
    r.Fields(6).SetValue(UpdateUserName);
    r.Fields(7).SetValue(FDatMod->UpdateTime());
    r.Post();
}

int TDatModMerge::MapHimoku(int inChildCode) const
{
    // A lookup with a default would turn an unknown code into category 0 and book the line there
    // unnoticed; throwing undoes the whole merge instead.
    const auto it = FHimokuDic.constFind(inChildCode);
    if (it == FHimokuDic.cend())
        throw zk::Exception(QStringLiteral("費目の対応が見つかりません。（スマホ側の費目コード: %1）").arg(inChildCode));
    return it.value();
}

void TDatModMerge::closeParent(bool keepConnection)
{
    // The order matters: the loader and the provider were built on the connection and transaction
    // of FDatMod, so they go before the rollback and the disconnect.
    FLoader.reset();
    if (FSiwakeClt) {
        FSiwakeClt->Close();
        // FSiwakeClt holds a plain pointer to the provider, which would dangle once FSiwakePrv is
        // reset below.
        FSiwakeClt->SetProvider(nullptr);
    }
    FSiwakePrv.reset();
    if (FDatMod) {
        if (FDatMod->InTransaction()) FDatMod->RollBack();
        // After a committed merge no transaction is open, so a kept connection is handed on with
        // nothing pending.
        if (keepConnection) return;
        if (FDatMod->DataBaseConnected()) FDatMod->DisConnectDB(true);
        FDatMod.reset();
    }
}

std::unique_ptr<TDatMod> TDatModMerge::TakeParent()
{
    // Gives the connection away once. Clearing the flag and moving the pointer out make a second
    // call return null, and closeParent then finds nothing to disconnect.
    if (!FParentKept || !FDatMod || !FDatMod->DataBaseConnected()) return nullptr;
    FParentKept = false;
    return std::move(FDatMod);
}

bool TDatModMerge::ChooseBook(const QString& inParentName, QString& outChoice)
{
    outChoice.clear();
    TBookList books = AppBookList();
    const QStringList names = books.Names();
    // The phone book's own book name wins without asking when it is registered. The registered
    // spelling is returned, not the phone's, and an unknown name falls through to the chooser.
    if (!inParentName.isEmpty())
        for (const QString& n : names)
            if (n.compare(inParentName, Qt::CaseInsensitive) == 0) {
                outChoice = n;
                return true;
            }
    if (names.isEmpty()) {
        zk::showError(NoBook);
        return false;
    }
    // The chooser starts from the current book. Cancelling, or confirming with an empty name,
    // leaves outChoice empty.
    QString choice = ReadCurrentDataName(AppSettings());
    if (!FChooseBook(choice) || choice.isEmpty()) return false;
    outChoice = choice;
    return true;
}

bool TDatModMerge::MergeKakeibo(const QString& inIbFileName, const QString& inRecDate, QString& outChildDBId,
                                QString& outDataName)
{
    outChildDBId.clear();
    outDataName.clear();
    FUpdateCount = 0;
    FInsertCount = 0;
    FDataName.clear();
    FDbTerminalId.clear();
    FDbFileName = inIbFileName;
    FChildSets.clear();
    FParentKept = false;

    QString choice;
    QString childDBId, childOyaId;
    int syncRev = 0;
    {
        // The phone book is open only inside this block. What later steps need, the identity, the
        // revision and the table contents, is copied out before the block ends and the PC book is
        // touched.
        status(ConnectingChild);
        TDatModChild child;
        child.OpenChildConnection(inIbFileName);
        child.GetDataInfo();
        // Asked before the tables are loaded, so that a cancel here costs no loading time.
        if (!ChooseBook(child.DataName(), choice)) return false;
        outDataName = choice;
        childDBId = child.ChildDBId();
        childOyaId = child.ChildOyaID();
        outChildDBId = childDBId;
        FDbTerminalId = child.TerminalId();
        syncRev = child.SyncRev();
        status(LoadingChild);
        FChildSets = child.GetDataSetFromChild();
    }
    // Without a terminal of its own the phone book could not be told apart in MERGED_DB, whose
    // rows are looked up by database and terminal. The check comes before the backup, so nothing
    // has been done yet. The two output parameters are already filled at this point, even though
    // the result is false.
    if (FDbTerminalId.isEmpty() || FDbTerminalId == kParent) {
        zk::showMessage(NotUsed, zk::MsgType::Warning);
        return false;
    }
    FDataName = choice;

    status(BackingUp);
    BackUpParent(FDataName);

    // Runs on every return and on exceptions from here on. FParentKept is still false unless the
    // last lines of this method set it, so an unfinished merge always loses its connection.
    struct CloseAtEnd {
        TDatModMerge& self;
        ~CloseAtEnd()
        {
            try {
                self.closeParent(self.FParentKept);
            } catch (...) {
            }
        }
    } closeAtEnd{*this};
    // An earlier merge may have kept its connection without anyone taking it; it is closed before
    // a new one is opened.
    closeParent();
    FDatMod = std::make_unique<TDatMod>();
    FDatMod->SetSyncBuild(true);
    status(ConnectingParent);
    if (!FDatMod->ConnectDataBase(FDataName) || !FDatMod->LogIn(false)) return false;

    if (!CheckParent(childOyaId)) return false;

    // A time that cannot be read must stop the merge here, since it is compared with the stored
    // READTIMESTAMP and then becomes the new one.
    const QVariant rec = zk::ds::TextToFieldValue(inRecDate.trimmed(), zk::ds::TFieldType::ftDateTime);
    if (!rec.toDateTime().isValid()) throw zk::EConvertError(BadRecDate + inRecDate);
    const bool merged = CheckStatusAndMerge(childDBId, syncRev, rec.toDateTime());
    FParentKept = merged && FKeepParent;
    return merged;
}

void TDatModMerge::BackUpParent(const QString& inDataName)
{
    // The copy is taken through the engine: the file itself may be half
    // written by an account book that has the book open. Failures of this
    // step never stop the merge.
    try {
        // A backup count of zero or less switches the copy off. Books on a server, and connection
        // strings without an existing database file, are skipped as well.
        if (GetAutoBackupCount() <= 0) return;
        const QString cs = AppBookList().ConnectString(inDataName);
        if (cs.isEmpty() || IsServerConnectionString(cs)) return;
        TServerType serverType = stLocal;
        QString server, port, user, password, database;
        bool interBase = false;
        ParseConnectionString(cs, serverType, server, port, user, password, database, interBase);
        if (database.isEmpty() || !QFileInfo::exists(database)) return;

        // The folder and the restored book in it are removed when this object is destroyed. It is
        // declared first so that it goes last, after the open file below has been closed.
        QTemporaryDir work(GetWorkFolder() + QLatin1Char('/') + MergeBackupFolderPrefix + QStringLiteral("XXXXXX"));
        if (!work.isValid()) return;
        QString dump;
        // Holds a reference, because the dump's name is filled in only later. If the backup fails
        // before giving a name, there is nothing to remove.
        struct RemoveDump {
            QString& file;
            ~RemoveDump()
            {
                if (!file.isEmpty()) QFile::remove(file);
            }
        } removeDump{dump};
        GbakBackUpToTemp(cs, dump);
        // The dump is restored into a fresh database file, and that file, not the dump, is what
        // goes into the automatic backup.
        const QString restored = work.filePath(QStringLiteral("book.fdb"));
        if (!GbakRestore(stLocal, QString(), QString(), dump, restored, user, password, interBase)) return;
        QFile file(restored);
        if (!file.open(QIODevice::ReadOnly)) return;
        AutoBackupStream(file, inDataName, false);
    } catch (...) {
    }
}

bool TDatModMerge::CheckParent(const QString& inChildOyaId)
{
    zk::db::Transaction t(FDatMod->MainConnection(), {zk::db::Isolation::ReadCommitted, true, 0, true});
    zk::db::TransactionGuard guard(t);
    Sql q(*FDatMod, t, QStringLiteral("SELECT SETVALUE FROM SETTING WHERE SECTION = 'Data' AND IDENT = 'DataBaseID'"));
    q.open();
    const QString parentId = q.next() ? q.field(0).asString() : QString();
    q.close();
    guard.commit();
    // A phone book that names no parent passes without a question. A PC book without a stored id
    // counts as a different parent whenever the phone book does name one.
    if (inChildOyaId.isEmpty() || inChildOyaId == parentId) return true;
    if (!ask(OtherParent, int(zk::MsgType::Information))) return false;
    // Going on takes a Yes to the first question and a No to this one, whose text ends with the
    // choice to give up.
    return !ask(ReallyExecute, int(zk::MsgType::Confirmation));
}

bool TDatModMerge::CheckStatusAndMerge(const QString& inChildDBId, int inSyncRev, const QDateTime& inRecTime)
{
    status(CheckingStatus);
    // Both ids are made non-null because a comparison with NULL matches no row in SQL, which would
    // make a known pair look new.
    const QString dbId = text(inChildDBId);
    const QString terminal = text(FDbTerminalId);
    bool anyRow = false, pairRow = false;
    int otherTerminals = 0, relationNo = 0, mergeRev = 0, parentRelationNo = 0, rows = 0;
    QDateTime lastUpdate, readTimeStamp;
    {
        // Read before the merge transaction; a book without the sync tables
        // fails here with the database's error.
        zk::db::Transaction t(FDatMod->MainConnection(), {zk::db::Isolation::ReadCommitted, true, 0, true});
        zk::db::TransactionGuard guard(t);
        Sql q(*FDatMod, t,
              QStringLiteral("SELECT TERMINAL_ID, RELATION_NO, MERGE_REV, LASTUPDATETIME, READTIMESTAMP FROM MERGED_DB "
                             "WHERE DATABASE_ID = :DATABASE_ID"),
              {{QStringLiteral("DATABASE_ID"), dbId}});
        q.open();
        // The rows of this phone book fall into three kinds: the pair with this terminal, the PC's
        // own row, and other terminals. The PC's row supplies the relation number whose marks a
        // new pair starts from; it stays 0 if there is no such row.
        while (q.next()) {
            anyRow = true;
            const QString term = q.field(0).asString();
            if (term == terminal) {
                pairRow = true;
                relationNo = q.field(1).asInt();
                mergeRev = q.field(2).asInt();
                lastUpdate = q.field(3).asDateTime();
                readTimeStamp = q.field(4).asDateTime();
            } else if (term == kParent) {
                parentRelationNo = q.field(1).asInt();
            } else {
                ++otherTerminals;
            }
        }
        q.close();
        Sql c(*FDatMod, t, QStringLiteral("SELECT COUNT(*) FROM MERGED_DB"));
        c.open();
        rows = c.next() ? c.field(0).asInt() : 0;
        c.close();
        guard.commit();
    }

    // No row at all means that the PC book has no record of this phone book. Three answers are
    // needed to go on, Yes, Yes and No, since a Yes to the last one stops.
    if (!anyRow) {
        if (!ask(NoHistory, int(zk::MsgType::Information))) return false;
        if (!ask(OnlyEntries, int(zk::MsgType::Information))) return false;
        if (ask(ReallyExecute, int(zk::MsgType::Information))) return false;
    }
    int syncRev = inSyncRev;
    if (pairRow) {
        FLastUpdateTime = lastUpdate;
        // With revision 3 stored, a phone book at revision 2 is refused, while one at 3 goes on to
        // the time check.
        if (mergeRev > inSyncRev) {
            zk::showMessage(AlreadyMerged + QStringLiteral("パソコン側のリビジョン: %1 ＞ スマホ側のリビジョン: %2")
                                                .arg(mergeRev)
                                                .arg(inSyncRev),
                            zk::MsgType::Warning);
            return false;
        }
        // Equality is refused too: DoMerge stored this very time when it committed, so the same
        // phone backup cannot be merged twice.
        if (inRecTime <= readTimeStamp) {
            zk::showMessage(AlreadyMerged + QStringLiteral("読込済データの作成日時: ") + dateTimeText(readTimeStamp) +
                                QStringLiteral(" ＞＝ 読込データの作成日時: ") + dateTimeText(inRecTime),
                            zk::MsgType::Warning);
            return false;
        }
    } else {
        if (otherTerminals > 0) {
            if (!ask(OtherTerminal, int(zk::MsgType::Warning))) return false;
            if (ask(ReallyExecute2, int(zk::MsgType::Information))) return false;
        }
        // This question can follow either of the two groups above, for example when the book has
        // no history but the phone book says it was synchronised before.
        if (inSyncRev != 0) {
            if (!ask(RevisionWithoutHistory, int(zk::MsgType::Warning))) return false;
            if (ask(ReallyExecute2, int(zk::MsgType::Information))) return false;
        }
        // Counts the rows of all phone books, not just this one: with three rows in MERGED_DB the
        // new pair gets number 4.
        relationNo = rows + 1;
        // A new pair works at revision 0 whatever the phone says, because DoMerge copies its
        // starting marks under revision 0 and then looks them up by this same number.
        syncRev = 0;
        FLastUpdateTime = QDateTime();
    }
    const QString confirm = QStringLiteral("PCの家計簿: \r\n\r\n  ") + FDataName + QStringLiteral("\r\n\r\n") +
                            QStringLiteral("にスマホの家計簿を統合します。") + QStringLiteral("\r\n") +
                            QStringLiteral("よろしいですか？");
    if (!ask(confirm, int(zk::MsgType::Confirmation))) return false;
    return DoMerge(relationNo, syncRev, parentRelationNo, inRecTime, dbId, !pairRow);
}

bool TDatModMerge::DoMerge(int inRelationNo, int inSyncRev, int inParentRelationNo, const QDateTime& inRecTime,
                           const QString& inChildDBId, bool inNewPair)
{
    QDateTime running = kNever;
    // Keeps the latest time of the mergers and passes over the invalid time of one that took
    // nothing. Header time 10 May and line time 8 May leave 10 May; three invalid times leave
    // kNever.
    const auto later = [&running](const QDateTime& t) {
        if (t.isValid() && t > running) running = t;
    };
    TDatMod& dm = *FDatMod;
    try {
        dm.StartTransaction();
        dm.SetServerTime();
        zk::db::Transaction& t = dm.MainTransaction();
        FLoader = std::make_unique<TMergeLoader>(dm.MainConnection(), t, *FProgress);
        FRelationClt->EmptyDataSet();
        // Built anew for each merge, as it is tied to this merge's connection and transaction. The
        // client set is closed before it is pointed at the new provider.
        FSiwakePrv = std::make_unique<zk::ds::TDataSetProvider>(dm.MainConnection(), &t);
        FSiwakePrv->SetUpdateTableName(QStringLiteral("SIWAKE"));
        FSiwakePrv->SetUpdateMode(zk::ds::TUpdateMode::upWhereKeyOnly);
        FSiwakePrv->OnUpdateError = [](zk::ds::TDeltaDataSet&, const zk::Exception& e, zk::ds::TUpdateKind,
                                       zk::ds::TResolverResponse&) { RaiseUpdateError(e); };
        FSiwakeClt->Close();
        FSiwakeClt->SetProvider(FSiwakePrv.get());
        FHimokuDic.clear();
        FSiwakeHeaderDic.clear();
        FSiwakeHeader_Merge.clear();
        FSiwakeHeader_Omit.clear();
        FSiwakeHeader_MergeOrder.clear();

        status(LoadingRelation);
        if (inNewPair) {
            // The marks the PC book was read with when it made the phone book.
            Sql q(dm, t,
                  QStringLiteral("SELECT TABLE_NO, CHILD_NO, PARENT_NO FROM RELATION "
                                 "WHERE RELATION_NO = :RNO AND SYNC_REV = 0 ORDER BY TABLE_NO, CHILD_NO"),
                  {{QStringLiteral("RNO"), inParentRelationNo}});
            q.open();
            while (q.next())
                AddRelation(inRelationNo, 0, q.field(0).asInt(), q.field(1).asInt(), MakeIdentKey(),
                            q.field(2).asInt());
            q.close();
            // Written before the marks are read below, which for a new pair come from these very
            // rows. The set is then emptied so that they do not mix with the rows the mergers
            // collect.
            FLoader->Insert(QStringLiteral("RELATION"), *FRelationClt);
            FRelationClt->EmptyDataSet();
        }
        // A table without a mark row keeps 0, not the -1 the fields start with.
        FUpdateLastNo_Himoku = FUpdateLastNo_SiwakeHeader = FUpdateLastNo_Siwake = 0;
        {
            // Rows with PARENT_NO -1 carry a mark instead of a mapping; the highest CHILD_NO per
            // table counts. Marks of 40 and 55 for one table give 55.
            Sql q(dm, t,
                  QStringLiteral("SELECT TABLE_NO, MAX(CHILD_NO) FROM RELATION WHERE RELATION_NO = :RNO "
                                 "AND SYNC_REV = :REV AND PARENT_NO = -1 GROUP BY TABLE_NO"),
                  {{QStringLiteral("RNO"), inRelationNo}, {QStringLiteral("REV"), inSyncRev}});
            q.open();
            while (q.next()) {
                const int mark = q.field(1).asInt();
                switch (q.field(0).asInt()) {
                case kTableHimoku: FUpdateLastNo_Himoku = mark; break;
                case kTableHeader: FUpdateLastNo_SiwakeHeader = mark; break;
                case kTableSiwake: FUpdateLastNo_Siwake = mark; break;
                default: break;
                }
            }
            q.close();
        }
        // A table that the phone book did not deliver is replaced by an empty set without columns,
        // so the mergers need no null check. It is stored in FChildSets, so the returned reference
        // stays valid for the whole merge.
        const auto childSet = [this](const char* table) -> zk::ds::TClientDataSet& {
            auto& ds = FChildSets[QLatin1String(table)];
            if (!ds) {
                ds = std::make_unique<zk::ds::TClientDataSet>();
                ds->CreateDataSet();
            }
            return *ds;
        };

        status(MergingHimoku);
        // Categories go first: the dictionary was just cleared, and MapHimoku throws for every
        // code that is not in it yet.
        later(TMergeHimoku(*this).MergeHimoku(inRelationNo, inSyncRev, childSet("HIMOKU"), FLastUpdateTime));
        {
            TMergeOther other(*this);
            status(MergingHinmei);
            other.MergeHinmei(childSet("HINMEI"));
            status(MergingShop);
            other.MergeShopPerson(5, childSet("SHOP"));
            status(MergingPerson);
            other.MergeShopPerson(6, childSet("PERSON"));
        }
        status(MergingHeader);
        later(FLines->MergeSiwakeHeader(*this, inRelationNo, inSyncRev, childSet("SIWAKE_HEADER"), FLastUpdateTime));
        status(MergingSiwake);
        int updates = 0, inserts = 0;
        later(FLines->MergeSiwake(*this, inRelationNo, inSyncRev, childSet("SIWAKE"), FLastUpdateTime, updates,
                                  inserts));
        FUpdateCount = updates;
        FInsertCount = inserts;
        FLoader->HideProgress();

        // The pair's bookkeeping only ever grows.
        const QVariantMap pair{{QStringLiteral("DBID"), inChildDBId},
                               {QStringLiteral("TERM"), text(FDbTerminalId)},
                               {QStringLiteral("REV"), inSyncRev},
                               {QStringLiteral("LUT"), running},
                               {QStringLiteral("RTS"), inRecTime},
                               {QStringLiteral("USR"), UpdateUserName},
                               {QStringLiteral("UT"), dm.UpdateTime()}};
        if (inNewPair) {
            QVariantMap p = pair;
            p.insert(QStringLiteral("RNO"), inRelationNo);
            p.insert(QStringLiteral("REV2"), inSyncRev);
            Sql(dm, t,
                QStringLiteral("INSERT INTO MERGED_DB (DATABASE_ID, TERMINAL_ID, RELATION_NO, OUTPUT_REV, MERGE_REV, "
                               "LASTUPDATETIME, READTIMESTAMP, UPDATEUSER, UPDATETIME) "
                               "VALUES (:DBID, :TERM, :RNO, :REV, :REV2, :LUT, :RTS, :USR, :UT)"),
                p)
                .execute();
        } else {
            // MAXVALUE keeps the stored value when the new one is lower, so a merge that took
            // nothing, with LUT at 1900, does not set LASTUPDATETIME back. The casts give the
            // parameters a type, which the engine cannot derive inside MAXVALUE.
            Sql(dm, t,
                QStringLiteral("UPDATE MERGED_DB SET MERGE_REV = MAXVALUE(MERGE_REV, CAST(:REV AS INTEGER)), "
                               "LASTUPDATETIME = MAXVALUE(LASTUPDATETIME, CAST(:LUT AS TIMESTAMP)), "
                               "READTIMESTAMP = MAXVALUE(READTIMESTAMP, CAST(:RTS AS TIMESTAMP)), UPDATEUSER = :USR, UPDATETIME = :UT "
                               "WHERE DATABASE_ID = :DBID AND TERMINAL_ID = :TERM"),
                pair)
                .execute();
        }

        // The question comes while the transaction is still open, with the final counts. Only
        // changes to journal lines are counted here, not those to categories or names.
        if (FUpdateCount != 0 || FInsertCount != 0) {
            const QString question = QStringLiteral("追加 %1 件、更新 %2 件 あります。").arg(FInsertCount).arg(FUpdateCount) +
                                     QStringLiteral("\r\n保存してよろしいですか？？\r\n\r\n件数が異常に多い場合は要注意！！ ");
            if (ask(question, int(zk::MsgType::Information))) {
                dm.Commit();
                status(Done);
                return true;
            }
            // The MERGED_DB row is undone as well, so the same phone backup is still accepted on a
            // later try.
            dm.RollBack();
            status(Cancelled);
            return false;
        }
        // Committed even without journal lines: names and categories may have changed, and the
        // stored READTIMESTAMP makes the next attempt with the same backup end as already merged.
        dm.Commit();
        status(Done);
        zk::showMessage(NothingTaken);
        return true;
    } catch (const zk::ds::EAbort&) {
        // An abort ends the merge without a message, unlike the errors below. Exceptions of other
        // types leave this method, and MergeKakeibo's guard rolls back for them.
        if (dm.InTransaction()) dm.RollBack();
        return false;
    } catch (const zk::Exception& e) {
        if (dm.InTransaction()) dm.RollBack();
        zk::showError(e.message());
        return false;
    }
}
