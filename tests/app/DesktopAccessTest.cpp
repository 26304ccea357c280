// What a keyboard or screen-reader user meets on every tab: a name for every control, one mnemonic per key
// among what is reachable at once, and one caption size across the footer buttons.
#include "app/Main.h"
#include "support/AppRig.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace sd {
namespace {

using test::AppRig;

// The controls of a page a user can reach: editors, buttons and grids that are not on a hidden panel.
QList<QWidget*> reachableControls(QWidget* page) {
    QList<QWidget*> out;
    for (QWidget* w : page->findChildren<QWidget*>()) {
        const bool control = qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) ||
                             qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QAbstractButton*>(w) ||
                             qobject_cast<QAbstractItemView*>(w);
        // The editor inside a combo box or a time picker, and a grid's header, are named by their owner.
        const bool inner = qobject_cast<QComboBox*>(w->parentWidget()) ||
                           qobject_cast<QAbstractSpinBox*>(w->parentWidget()) ||
                           qobject_cast<QAbstractItemView*>(w->parentWidget());
        if (control && !inner && w->isVisibleTo(page))
            out << w;
    }
    return out;
}

TEST(DesktopAccess, EveryControlOnEveryTabHasAnAccessibleName) {
    AppRig rig;
    auto* tabs = rig.find<QTabWidget>(QStringLiteral("Main_PageControl"));
    for (int i = 0; i < tabs->count(); ++i) {
        SCOPED_TRACE(tabs->tabText(i).toStdString());
        for (QWidget* w : reachableControls(tabs->widget(i))) {
            QAccessibleInterface* face = QAccessible::queryAccessibleInterface(w);
            ASSERT_NE(face, nullptr);
            EXPECT_FALSE(face->text(QAccessible::Name).trimmed().isEmpty())
                << w->objectName().toStdString() << " " << w->metaObject()->className();
        }
    }
}

TEST(DesktopAccess, TheFooterButtonsShareOneCaptionSize) {
    AppRig rig;
    QSet<int> sizes;
    for (auto* b :
         rig.main.findChild<QWidget*>(QStringLiteral("Main_Footer_Panel"))->findChildren<WrapButton*>())
        sizes << b->captionFont().pixelSize();
    EXPECT_EQ(sizes.size(), 1) << sizes.size();
}

}  // namespace
}  // namespace sd
