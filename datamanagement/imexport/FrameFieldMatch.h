#pragma once
// The field-mapping frame of the import window: which column of the
// delimited file holds what, how the file is written, a preview of its
// first lines, and the ".zxf" file that keeps a mapping (TFieldMatch does
// the work).
#include "FieldMatch.h"
#include "ImportCore.h"

#include <QWidget>

#include <functional>

class QButtonGroup;
class QComboBox;
class QPushButton;
class QTableWidget;
class TExpandCurrencyGrid;

namespace zk::imexport {

class TFrameFieldMatch : public QWidget {
    Q_OBJECT
public:
    explicit TFrameFieldMatch(QWidget* parent = nullptr);

    // The import the frame maps: its file text, options and converters.
    void SetImport(TImportCore* core) { m_core = core; }
    TFieldMatch& Match() { return m_match; }

    // Fills the list from the file's first line and shows the frame.
    void FrameShow();
    // The checks before reading (message shown); sets the import's options.
    bool CheckField();
    // The category conversion list; true when the user changed it (the
    // converter is then rebuilt from it).
    bool ShowMatchList(bool simpleHimokuMode, bool useZeiAtkai);
    // As the pick list sets a row's conversion name.
    void SetFieldValue(int row, const QString& name);

    // The buttons: the file asked through ChooseFile.
    void BtnSaveSetteiClick();
    void BtnLoadSetteiClick();
    bool SaveSettei(const QString& path);
    // False with the message shown, nothing changed.
    bool LoadSettei(const QString& path);

    // Picks the settings file (save or open); empty: cancelled.
    std::function<QString(bool save)> ChooseFile;
    // Shows the conversion list for editing; true when it was changed.
    std::function<bool(TMatchList& list, bool simpleHimokuMode, bool useZeiAtkai)> MatchListEditor;

    QTableWidget* VlLstField;
    QButtonGroup* RGrpFieldName;
    QButtonGroup* RGrpKakoi;
    QButtonGroup* RGrpKugiri;
    QComboBox* CmbBoxDate;
    QComboBox* CmbBoxThousand;
    QComboBox* CmbBoxCurrencyString;
    QPushButton* BtnSaveSettei;
    QPushButton* BtnLoadSettei;
    QPushButton* BtnMatchList;
    QPushButton* BtnCancel;
    QPushButton* BtnOK;
    TExpandCurrencyGrid* SoftGrid1;

private:
    void readControls();
    void setControls(const TFieldMatchChoices& c);
    void FillFieldList();
    void showRows();
    void FillPreview();
    TImportCore* m_core = nullptr;
    TFieldMatch m_match;
    bool m_filling = false;
    bool FSelecting = false;
};

}  // namespace zk::imexport
