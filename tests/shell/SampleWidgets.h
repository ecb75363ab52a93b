#pragma once
// A line edit of the program's own: a class with a name of its own, which the
// interface font does not recognise.

#include <QLineEdit>

namespace quorvina::testkit {

class TOwnEdit : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;
};

} // namespace quorvina::testkit
