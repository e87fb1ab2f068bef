#pragma once

// Typed child lookups that refuse a type without Q_OBJECT. QObject::findChild and findChildren
// match by the type's nearest meta-object: for a class without the macro that is its Qt base's,
// so every child of the base type matches (every QWidget, say) and a caller that deletes what it
// found deletes the wrong objects. Template code looks children up through these; named types may
// call Qt directly, the tree's structure check verifies those.

#include <QList>
#include <QObject>
#include <QString>

namespace kivo {

template <class T>
constexpr bool kHasOwnMetaObject = QtPrivate::HasQ_OBJECT_Macro<std::remove_cv_t<T>>::Value;

template <class T>
T* childOf(const QObject* parent, const QString& name = {},
           Qt::FindChildOptions options = Qt::FindChildrenRecursively) {
  static_assert(kHasOwnMetaObject<T>, "a child lookup needs a type with Q_OBJECT");
  return parent ? parent->findChild<T*>(name, options) : nullptr;
}

template <class T>
QList<T*> childrenOf(const QObject* parent, const QString& name = {},
                     Qt::FindChildOptions options = Qt::FindChildrenRecursively) {
  static_assert(kHasOwnMetaObject<T>, "a child lookup needs a type with Q_OBJECT");
  return parent ? parent->findChildren<T*>(name, options) : QList<T*>();
}

}  // namespace kivo
