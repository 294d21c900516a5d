/*
 * Shows the due scheduled lines in a modal window, where they can be edited, saved or left alone.
 * RunAutoRegister makes the form, has SetReserveData fill the form's own entry model, and runs the
 * dialog only if lines came back. The grid and the navigator reach the model's dataset through one
 * shared data source, which stays unbound until lines are loaded. The buttons work on that same
 * dataset or on the model, and a successful save or 保存しない ends the dialog.
 */
#include "FormAutoRegister.h"

#include "DBNavigator.h"
#include "DataGrid.h"
#include "DataSource.h"
#include "DatMod.h"
#include "FieldDispInfo.h"
#include "GridControl.h"
#include "MeisaiDatMod.h"
#include "Prompt.h"
#include "ReserveDue.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Set by the constructor and cleared by the destructor. It does not own the window;
// RunAutoRegister reads it to refuse a second one.
TFormAutoRegister* g_instance = nullptr;
}

TFormAutoRegister* TFormAutoRegister::Instance() { return g_instance; }

TFormAutoRegister::TFormAutoRegister(TDatMod& dm, QWidget* owner, bool ownTaskbarEntry)
    : TSimpleCommonForm(ownTaskbarEntry ? nullptr : owner), m_dm(dm)
{
    g_instance = this;
    setObjectName(QStringLiteral("FormAutoRegister"));
    setWindowTitle(QStringLiteral("自動記帳"));
    // A window of its own: with no owner the window manager lists it in the taskbar.
    if (ownTaskbarEntry) setWindowFlag(Qt::Window, true);
    // The model comes before the widgets because the button handlers below keep a reference to its
    // dataset. It must not be replaced while the window lives.
    m_meisai = std::make_unique<TMeisaiDatMod>(dm);
    m_meisai->SetDataStyle(dsAutoRegister);
    m_source = new TDataSource(this);

    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("今回記入するデータ"), this);
    layout->addWidget(title);
    GRVMeisai = new TMyDBGrid(this);
    GRVMeisai->setObjectName(QStringLiteral("GRVMeisai"));
    // A dialog gets no look of its own from the look resources: the grid takes it here.
    TcxGridControl::SetGridLookAndFeel(*GRVMeisai);
    layout->addWidget(GRVMeisai, 1);
    Navigator = new TMyDBNavigator(this);
    Navigator->SetDataSource(m_source);
    layout->addWidget(Navigator);

    auto* buttons = new QHBoxLayout;
    // Captures by reference, which holds because it is called only inside this constructor.
    auto button = [&](const QString& caption, const char* name) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        buttons->addWidget(b);
        return b;
    };
    BtnApply = button(QStringLiteral("保存"), "BtnApply");
    BtnPost = button(QStringLiteral("登録"), "BtnPost");
    BtnCancel = button(QStringLiteral("取消"), "BtnCancel");
    BtnDelete = button(QStringLiteral("削除"), "BtnDelete");
    BtnUndo = button(QStringLiteral("元に戻す"), "BtnUndo");
    BtnCancelAll = button(QStringLiteral("全取消"), "BtnCancelAll");
    buttons->addStretch();
    BtnNoSave = button(QStringLiteral("保存しない"), "BtnNoSave");
    layout->addLayout(buttons);

    // Wraps a handler so that no exception leaves a Qt slot: EAbort ends the command silently,
    // other standard exceptions are shown. The function is copied into the result because the
    // connection outlives this constructor.
    auto guarded = [](const std::function<void()>& f) {
        return [f] {
            try {
                f();
            } catch (const zk::ds::EAbort&) {
            } catch (const std::exception& e) {
                zk::showError(QString::fromUtf8(e.what()));
            }
        };
    };
    zk::ds::TClientDataSet& lines = m_meisai->MeisaiClt;
    connect(BtnApply, &QPushButton::clicked, this, guarded([this] { DataSetApplyUpdates1Execute(); }));
    connect(BtnPost, &QPushButton::clicked, this, guarded([&lines] {
                // Only a row being edited or inserted is posted; in other states the button does
                // nothing.
                if (lines.State() == zk::ds::TDataSetState::dsEdit || lines.State() == zk::ds::TDataSetState::dsInsert)
                    lines.Post();
            }));
    connect(BtnCancel, &QPushButton::clicked, this, guarded([&lines] {
                if (lines.Active()) lines.Cancel();
            }));
    connect(BtnDelete, &QPushButton::clicked, this, guarded([&lines] {
                // Without a current row the question would make no sense, so it is not asked. No
                // is the preset answer.
                if (!lines.Active() || lines.IsEmpty()) return;
                if (zk::prompt().ask(NavigatorDeleteQuestion(), zk::MsgType::Confirmation,
                                     {zk::MsgButton::Yes, zk::MsgButton::No}, zk::MsgButton::No) == zk::MsgButton::Yes)
                    lines.Delete();
            }));
    connect(BtnUndo, &QPushButton::clicked, this, guarded([this] { m_meisai->UndoExecute(); }));
    connect(BtnCancelAll, &QPushButton::clicked, this, guarded([this] { DataSetCancelUpdates1Execute(); }));
    connect(BtnNoSave, &QPushButton::clicked, this, [this] { ShapeBtn2Click(); });
    resize(900, 420);
    ApplyAppliFont();
}

TFormAutoRegister::~TFormAutoRegister()
{
    // The members are destroyed before the QWidget base deletes the child widgets, so the model
    // goes first. The grid, the navigator and the source are therefore detached here, while the
    // dataset still exists, and only then is the model closed.
    GRVMeisai->SetDataSource(nullptr);
    Navigator->SetDataSource(nullptr);
    m_source->SetDataSet(nullptr);
    m_meisai->CloseMeisai();
    // The comparison keeps the entry of another window that has registered itself since.
    if (g_instance == this) g_instance = nullptr;
}

void TFormAutoRegister::buildColumns()
{
    // Dropping the old columns lets SetReserveData run again without adding the same twelve a
    // second time.
    GRVMeisai->ClearColumns();
    struct Col {
        const char* field;
        const char16_t* caption;  // null: the shared caption
    };
    // Widths by caption and a sample text, one blank added.
    auto sample = [](const QString& name) {
        if (name == u"RECDATE") return QStringLiteral("2000/00/00");
        if (name == u"KINGAKU") return QStringLiteral("000,000,000");
        if (name == u"HinmeiName" || name == u"ShopName" || name == u"BIKOU") return QStringLiteral("あいうえおかき");
        if (name == u"KARICODE" || name == u"KASICODE") return QStringLiteral("あいうえお");
        // A field without a sample measures as zero, so its caption alone sets the width.
        return QString();
    };
    for (const Col& c : {Col{"DATANO", nullptr}, Col{"RECDATE", nullptr}, Col{"KARICODE", u"入金先"},
                         Col{"KASICODE", u"出金元"}, Col{"HinmeiName", nullptr}, Col{"KINGAKU", nullptr},
                         Col{"QUANTITY", nullptr}, Col{"ZEIATUKAI", nullptr}, Col{"ShopName", nullptr},
                         Col{"PersonName", nullptr}, Col{"BIKOU", nullptr}, Col{"RESERVED", nullptr}}) {
        const QString name = QString::fromLatin1(c.field);
        TDBGridColumn& col = GRVMeisai->AddColumn(name);
        QString caption = c.caption ? QString::fromUtf16(c.caption) : GetFieldCaption(name);
        if (!caption.isEmpty()) col.SetTitleCaption(caption);
        const QFontMetrics fm(GRVMeisai->font());
        // The wider of caption and sample counts, plus one blank and 8 pixels. With a caption of
        // 60, a sample of 84 and a blank of 4 the column gets 84 + 4 + 8 = 96.
        col.SetWidth(std::max(fm.horizontalAdvance(caption), fm.horizontalAdvance(sample(name))) +
                     fm.horizontalAdvance(QStringLiteral(" ")) + 8);
        if (name == u"DATANO") col.SetReadOnly(true);
    }
}

int TFormAutoRegister::SetReserveData(const QDate& today)
{
    // The leading :: is needed: inside the class the member of the same name hides the free
    // function.
    const int n = ::SetReserveData(*m_meisai, today);
    // With nothing due the grid stays unbound and without columns, which is enough because
    // RunAutoRegister then drops the window unshown.
    if (n > 0) {
        m_source->SetDataSet(&m_meisai->MeisaiClt);
        GRVMeisai->SetDataSource(m_source);
        buildColumns();
    }
    return n;
}

void TFormAutoRegister::DataSetApplyUpdates1Execute()
{
    // The entry model shows a failure itself; the window then stays with the edits.
    if (m_meisai->ApplyUpdatesExecute(nullptr)) accept();
}

// Neither accepts nor rejects, so the window stays open afterwards.
void TFormAutoRegister::DataSetCancelUpdates1Execute() { CancelReserveData(*m_meisai); }

void TFormAutoRegister::ShapeBtn2Click() { reject(); }

bool RunAutoRegister(TDatMod& dm, QWidget* owner, const QDate& today)
{
    // Needs a connected database and no other window of this kind; otherwise nothing is created.
    if (!dm.DataBaseConnected() || TFormAutoRegister::Instance()) return false;
    // The last argument makes the form ignore the owner as its parent, so this pointer is its sole
    // owner and destroys it on each return path.
    auto form = std::make_unique<TFormAutoRegister>(dm, owner, true);
    if (form->SetReserveData(today) <= 0) return false;
    // The dialog's result is dropped: the caller learns that the window was shown, not whether the
    // lines were saved.
    form->exec();
    return true;
}
