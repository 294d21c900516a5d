#pragma once
// What a page's rich text keeps in a QTextDocument beyond Qt's own
// properties, shared by the RTF reader, the writer and the editor.
#include <QTextFormat>

namespace zk::rtf {

// On a QTextImageFormat: RTF of an object or picture that could not be
// shown as it is (QByteArray); the writer puts it back byte for byte.
inline constexpr int RawRtfProperty = QTextFormat::UserProperty + 0x5201;
// On a QTextCharFormat: the raise (positive) or lowering (negative) of the
// text in half points, as RTF gives it with \up and \dn.
inline constexpr int RaiseProperty = QTextFormat::UserProperty + 0x5202;

// Pictures are document resources of type ImageResource whose value is the
// encoded file (PNG or JPEG bytes), so a page loads without decoding them.
inline constexpr const char* ImageScheme = "rtfimage";

}  // namespace zk::rtf
