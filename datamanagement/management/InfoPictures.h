#pragma once
// The small pictures of the About box and the version notice, drawn here so
// that the program carries no picture files: the database engine's mark, the
// toolkit's "powered by" mark and a phone for the smartphone edition.
#include <QPixmap>

QPixmap EngineLogoPicture();
QPixmap PoweredByPicture();
QPixmap PhonePicture();
