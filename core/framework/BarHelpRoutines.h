#pragma once
// Tool-bar and help routines of the windows: fonts and widths of tool bars,
// help topics of controls, and the help file.
//
// The help file "ずみか君v5.chm" lies beside the program when it is
// installed; it is opened with the desktop's viewer for it. Without the
// file, the user is told plainly that no help is installed.
#include <QFont>
#include <QPoint>
#include <QString>

#include <functional>

class QToolBar;
class QWidget;

// Every tool bar under `manager` (and the widget itself) takes the font.
void SetBarManagerFont(QWidget* Manager, const QFont& Font);
// The sum of the widths of the bar's visible items.
int GetBarVisibleItemsWidth(QToolBar* Bar);
// The help topic of a control (0: none, ask the parent).
void SetControlHelpContext(QWidget* Control, int Context);
int ControlHelpContext(const QWidget* Control);

// The topic for the control at a point of the form: from that control up
// through its parents, the first positive topic; 0 (the contents) when
// none has one or there is no control there.
int HelpContextAtPoint(QWidget* Form, const QPoint& ClientPoint);
// Only in help-cursor mode (the help cursor shown and the form holding the
// mouse): leaves the mode and opens the topic of the control at the point.
// False when not in that mode.
bool ShowHelpAtPoint(QWidget* Form, const QPoint& ClientPoint);
// Help-cursor mode on or off for a form.
void BeginHelpCursorMode(QWidget* Form);
void EndHelpCursorMode(QWidget* Form);
bool InHelpCursorMode(const QWidget* Form);

// "<program folder>/ずみか君v5.chm".
QString HelpFilePath();
inline const QString HelpFileName = QStringLiteral("ずみか君v5.chm");
inline const QString NoHelpMessage = QStringLiteral("ヘルプがインストールされていません。");
// The contents (topic 0) or a topic of the help file; without the file the
// no-help message. The desktop viewer shows the file; topics cannot be
// addressed in it from outside, so a topic opens the file too.
void ShowHelpContents();
void ShowHelpTopic(int Topic);
// Replaces how the help file is opened (tests); empty: the desktop's viewer.
// The opener answers whether it could open the file.
void SetHelpOpener(std::function<bool(const QString& file, int topic)> opener);
