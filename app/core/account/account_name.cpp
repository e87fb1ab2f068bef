/*
 * Derives an account's shown name and the single letter for its avatar. Both cut at the first
 * grapheme boundary, so a letter made of several code units is upper-cased or kept whole.
 */
#include "app/core/account/account_name.h"

#include <QTextBoundaryFinder>

namespace kivo {

QString _displayName(const Account& account) {
  QString name;
  if (account.username) {
    name = QString::fromStdString(*account.username);
  } else if (account.email) {
    QString email = QString::fromStdString(*account.email);
    int at = email.indexOf('@');
    // Without an "@" the whole address is used.
    name = at >= 0 ? email.left(at) : email;
  }
  if (name.isEmpty()) return QStringLiteral("Аккаунт");
  QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, name);
  qsizetype first = graphemes.toNextBoundary();
  // A finder that reports no boundary still takes one code unit, so a non-empty name always gets a
  // prefix.
  if (first <= 0) first = 1;
  return name.left(first).toUpper() + name.mid(first);
}

QString avatarLetter(const QString& name) {
  // Leading blanks would leave the square empty; the letter is the first one that shows.
  qsizetype start = 0;
  while (start < name.size() && name.at(start).isSpace()) ++start;
  if (start == name.size()) return QStringLiteral("?");
  const QString rest = name.mid(start);
  QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, rest);
  qsizetype first = graphemes.toNextBoundary();
  if (first <= 0) first = 1;
  return rest.left(first).toUpper();
}

}  // namespace kivo
