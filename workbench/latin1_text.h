// Texts between the program's bytes (Latin-1) and Qt's strings, and paths between the file
// system's bytes and Qt's strings.
#pragma once

#include <QFile>
#include <QString>
#include <string>
#include <string_view>

namespace torval {

inline QString Latin1(std::string_view text) {
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}
inline std::string Latin1(const QString& text) { return text.toLatin1().toStdString(); }

// A path as the file system wants it, and back.
inline QString FromPath(std::string_view path) {
  return QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
}
inline std::string ToPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

}  // namespace torval
