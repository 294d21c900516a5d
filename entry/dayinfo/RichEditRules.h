#pragma once
// The rich-text editor's rules that need no window: picture sizes, the
// files a drop accepts, indents on the ruler and the zoom of the wheel.
#include <QImage>
#include <QList>
#include <QPair>
#include <QSize>
#include <QStringList>

#include <functional>

// The longest side a picture keeps when the user agrees to shrink it.
inline constexpr int kMaxPictureSide = 800;

// Whether the longer side of width × height exceeds `limit`.
bool IsLongerThan(int limit, int width, int height);
// The size within limit × limit: a landscape picture (height < width) gets
// the full width, others the full height; the other side in proportion,
// the fraction dropped.
QSize FitSize(int limit, int width, int height);
// A too-big picture asks once per batch ("Asked"); Yes shrinks it and the
// rest of the batch without asking, No keeps it and asks again next time.
// `ask` answers the question (True for Yes).
void ShrinkBitmap(QImage& bitmap, bool& asked, const std::function<bool()>& ask);
// The warning shown before shrinking.
QString ShrinkQuestion();
// Whether the file name has one of the picture extensions the editor takes.
bool IsImageFileName(const QString& fileName);
// Whether a drag of these files may drop on an editable editor: every one a picture.
bool DragOverImageFiles(const QStringList& fileNames, bool editable);

// Indents are in points, 4/3 pixels a point; the rectangle is the editor's
// formatting rectangle in the ruler's coordinates.
int IndentToRulerX(double indentPoints, bool fromRight, int rectLeft, int rectRight);
double RulerXToIndent(int x, bool fromRight, int rectLeft, int rectRight);
// The first indent after the indent buttons: forward by 10 points, at most
// the text width minus the right indent; back by 10 points, at least 0.
double IndentForward(double firstIndent, double rightIndent, int rectLeft, int rectRight);
double IndentBack(double firstIndent);
// The zoom in percent after Ctrl and the wheel: the current zoom plus the
// delta (120 a notch); outside 1/64 to 64 times it stays.
int ZoomAfterWheel(int zoomPercent, int wheelDelta);

// The addresses in a paragraph's text that show as links: start and length
// of each web, ftp or mail address.
QList<QPair<int, int>> RichLinkRanges(const QString& text);
// The address a link opens: "www." gets "http://" in front.
QString RichLinkTarget(const QString& linkText);
