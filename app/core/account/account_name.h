#pragma once

// How an account is named on screen: the shell's top bar, the settings page and the avatars.

#include <QString>

#include "app/core/api/records.h"

namespace kivo {

// The shown name of an account: its user name, else the e-mail before the first "@", with the
// first character upper-cased; "Аккаунт" when that is empty.
QString _displayName(const Account& account);
// The first user-perceived character of `name` after any leading blanks, in upper case; "?" for a
// name with nothing else.
QString avatarLetter(const QString& name);

}  // namespace kivo
