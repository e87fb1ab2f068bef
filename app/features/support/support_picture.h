#pragma once

// Preparing a picked picture for the support chat: the file is refused when too large before a
// byte of it is read, decoded with the bounded decoder, scaled to at most 1600 px wide and
// encoded anew (JPEG quality 70, PNG when it has transparent pixels), which drops every piece
// of metadata (location, camera, comments). Name and type follow the new encoding.

#include <QByteArray>
#include <QString>

#include <stdexcept>
#include <string>

namespace kivo {

struct PreparedPicture {
  QByteArray bytes;
  std::string fileName;  // the picked file's name without folders, extension of the encoding
  std::string mimeType;  // "image/jpeg" or "image/png"
  int width = 0;
  int height = 0;
};

// A picture that cannot be sent; what() is the user's message.
class PictureRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr int kMaxPictureWidth = 1600;
inline constexpr int kPictureJpegQuality = 70;

// The part of `path` after its last folder separator ("\" or "/"); the whole path without one.
QString pictureFileName(const QString& path);

// Throws PictureRefused for a missing, oversized or undecodable file.
PreparedPicture prepareSupportPicture(const QString& path);

}  // namespace kivo
