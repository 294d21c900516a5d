#pragma once
// Pictures for controls: loading a picture file of any format the image
// plugins know, and the greyed copies that disabled buttons show.
#include "ColorUtils.h"
#include "Exceptions.h"

#include <QImage>
#include <QList>
#include <QString>

// A picture file that cannot be read, or whose bytes do not decode.
class EPictureError : public zk::Exception {
public:
    using zk::Exception::Exception;
};

// Reads the whole file and decides its format from its first bytes (never
// from the file name). A recognised picture replaces `bitmap`; bytes of no
// known picture format leave it as it was. Returns true in both cases.
// Raises EPictureError when the file cannot be read, or when it starts like a
// known format but does not decode.
bool LoadPictureToBitmap(const QString& fileName, QImage& bitmap);

// Replaces every pixel's colour by its DisabledColor with the tint; the alpha
// of each pixel is kept, so a transparent background stays transparent.
void DisabledBitmap(QImage& bitmap, TColor tint = clNoTint);

// Greyed copies of a list of images (same sizes, same order), as DisabledBitmap.
QList<QImage> CreateDisabledImageList(const QList<QImage>& images, TColor tint = clNoTint);
