// Every page arranged by its layouts: resized while another tab is current, then shown, at the window's
// minimum size, its start size and 1600 × 1000. Asserts the arrangement (order, alignment, what stretches,
// nothing clipped), not pixel positions.
#include "pages/Page.h"
#include "support/AppRig.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

namespace sd {
namespace {

using test::AppRig;

// A page's arrangement, in the coordinates of its scroll box's content.
class Arrangement {
  public:
    explicit Arrangement(TFormPage& page) : page_(page) {}
    QWidget* content() const { return page_.content(); }
    // The width the column is laid out for: the viewport, less the vertical scroll bar while it shows.
    int width() const { return page_.scrollBox()->viewport()->width(); }
    QWidget* widget(const QString& name) const { return content()->findChild<QWidget*>(name); }
    // Geometry of a named control; an empty rect (and a failure) when it is missing.
    QRect at(const QString& name) const {
        QWidget* w = widget(name);
        EXPECT_NE(w, nullptr) << name.toStdString();
        return w ? QRect(w->mapTo(content(), QPoint(0, 0)), w->size()) : QRect();
    }
    QRect at(const char* name) const { return at(QString::fromLatin1(name)); }
    // Where a panel's layout places its controls: inside its frame and its margins.
    QRect inside(const char* name) const {
        QWidget* w = widget(QString::fromLatin1(name));
        if (!w)
            return at(name);
        const QRect r = w->contentsRect().adjusted(kPanelMargin, kPanelMargin, -kPanelMargin, -kPanelMargin);
        return r.translated(w->mapTo(content(), QPoint(0, 0)));
    }
    // Each control's bottom lies above the next one's top.
    void expectTopToBottom(std::initializer_list<const char*> names) const {
        const char* previous = nullptr;
        for (const char* name : names) {
            if (previous) {
                EXPECT_LE(at(previous).bottom(), at(name).top()) << previous << " above " << name;
            }
            previous = name;
        }
    }
    void expectLeftToRight(std::initializer_list<const char*> names) const {
        const char* previous = nullptr;
        for (const char* name : names) {
            if (previous) {
                EXPECT_LE(at(previous).right(), at(name).left()) << previous << " left of " << name;
                EXPECT_EQ(at(previous).center().y(), at(name).center().y()) << previous << " beside " << name;
            }
            previous = name;
        }
    }

  private:
    TFormPage& page_;
};

// The controls of the page a user sees: the visible widgets placed by the page's layouts (children of the
// content and of its panels), not the parts inside a composite control.
QList<QWidget*> controls(QWidget* content) {
    QList<QWidget*> out;
    for (QWidget* w : content->findChildren<QWidget*>()) {
        QWidget* parent = w->parentWidget();
        const bool placed =
            parent == content || (qobject_cast<QFrame*>(parent) && parent->parentWidget() == content);
        if (placed && w->isVisibleTo(content))
            out << w;
    }
    return out;
}

void expectNothingClipped(TFormPage& page) {
    QWidget* content = page.content();
    // The column follows the viewport's width; a horizontal scroll bar would cut the right-hand controls.
    EXPECT_EQ(content->width(), page.scrollBox()->viewport()->width());
    EXPECT_EQ(page.scrollBox()->horizontalScrollBar()->maximum(), 0);
    // Below its minimum height the page scrolls instead of squeezing its rows.
    EXPECT_GE(content->height(), content->minimumSizeHint().height());
    const QList<QWidget*> all = controls(content);
    for (QWidget* w : all) {
        SCOPED_TRACE(w->objectName().isEmpty() ? w->metaObject()->className()
                                               : w->objectName().toStdString());
        const QRect r(w->mapTo(content, QPoint(0, 0)), w->size());
        EXPECT_TRUE(content->rect().contains(r)) << "outside the page";
        QSize least = w->minimumSizeHint();
        if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            // The style's minimum button width is a preference; what must fit is the caption.
            const QString caption = button->text().remove(QLatin1Char('&'));
            least =
                QSize(button->fontMetrics().horizontalAdvance(caption) + 8, button->fontMetrics().height());
        }
        if (least.isValid()) {
            EXPECT_GE(w->width(), least.width()) << "narrower than its text";
            EXPECT_GE(w->height(), least.height()) << "lower than its text";
        }
        for (QWidget* other : all) {
            if (other != w && other->parentWidget() == w->parentWidget()) {
                EXPECT_FALSE(w->geometry().intersects(other->geometry()))
                    << "overlaps " << other->objectName().toStdString();
            }
        }
    }
}

struct PageCase {
    const char* tab;
    // Shown before the resize: status texts that are hidden until an operation ends.
    std::function<void(AppRig&)> prepare;
    std::function<void(const Arrangement&)> check;
    // Controls that take every pixel the page grows by, and controls that keep their width.
    QStringList stretching;
    QStringList fixed;
};

void showText(AppRig& rig, const char* label, const char* text) {
    auto* l = rig.find<QLabel>(QString::fromLatin1(label));
    ASSERT_NE(l, nullptr) << label;
    l->setText(QString::fromLatin1(text));
    l->show();
}

const PageCase kPages[] = {
    {"Station",
     [](AppRig& rig) { showText(rig, "Stn_Fw_label", "Firmware uploaded"); },
     [](const Arrangement& a) {
         a.expectTopToBottom({"Stn_Serial_Label", "Stn_Version_Label", "Stn_Identity_Label",
                              "Stn_Model_Label", "Stn_ChargePoint_Panel", "Stn_Firmware_Panel",
                              "Stn_Diagnostics_Panel", "Stn_Panel"});
         // Values in one column beside their captions.
         for (const char* value : {"Stn_VersionValue_Label", "Stn_Identity_Edit", "Stn_Model_Edit"})
             EXPECT_EQ(a.at(value).left(), a.at("Stn_SerialValue_Label").left()) << value;
         EXPECT_LT(a.at("Stn_Serial_Label").right(), a.at("Stn_SerialValue_Label").left());
         const struct {
             const char *panel, *button, *bar, *label;
         } panels[] = {
             {"Stn_ChargePoint_Panel", "Stn_restart_button", "Stn_ProgressBar", nullptr},
             {"Stn_Firmware_Panel", "Stn_Firmware_Button", "Stn_Fw_ProgressBar", "Stn_Fw_label"},
             {"Stn_Diagnostics_Panel", "Stn_Diagnostics_Button", "Stn_Diag_ProgressBar", "Stn_Diag_Label"},
         };
         for (const auto& p : panels) {
             SCOPED_TRACE(p.panel);
             const QRect panel = a.at(p.panel);
             // Panels take the page's width less 20, their bars the panel's width less 20.
             EXPECT_EQ(panel.left(), kPageMargin);
             EXPECT_EQ(panel.width(), a.width() - 2 * kPageMargin);
             EXPECT_EQ(a.at(p.bar).width(), panel.width() - 2 * kPanelMargin);
             EXPECT_EQ(a.at(p.bar).left(), panel.left() + kPanelMargin);
             // The button at the panel's left edge above the bar; the status text right-aligned 20 pixels
             // from the panel's right edge.
             EXPECT_EQ(a.at(p.button).left(), a.at(p.bar).left());
             a.expectTopToBottom({p.button, p.bar});
             if (p.label) {
                 EXPECT_EQ(a.at(p.label).right() + 1, panel.right() + 1 - 20);
             }
         }
         // The saved-file entry beside the export, on its row, and clear of the status text.
         a.expectLeftToRight({"Stn_Diagnostics_Button", "Stn_OpenDiagnostics_Button", "Stn_Diag_Label"});
         EXPECT_EQ(a.at("Stn_OpenDiagnostics_Button").top(), a.at("Stn_Diagnostics_Button").top());
         // The scroll range ends with the spacer panel below the diagnostics panel.
         EXPECT_EQ(a.content()->minimumSizeHint().height(), a.at("Stn_Panel").bottom() + 1 + kPageMargin);
     },
     {"Stn_ChargePoint_Panel", "Stn_Firmware_Panel", "Stn_Diagnostics_Panel", "Stn_ProgressBar",
      "Stn_Fw_ProgressBar", "Stn_Diag_ProgressBar"},
     {"Stn_restart_button", "Stn_Firmware_Button", "Stn_Diagnostics_Button", "Stn_Identity_Edit",
      "Stn_Model_Edit"}},
    {"Configuration Keys",
     [](AppRig& rig) { showText(rig, "Set_Info_Label", "Programming complete!"); },
     [](const Arrangement& a) {
         a.expectTopToBottom({"Set_Panels", "Set_Program_Button", "Set_ProgressBar", "Set_Spacer_Panel"});
         // Three panels shown; the other three hold their keys unseen.
         for (const char* hidden : {"Set_Time_Panel", "Set_Opt_Panel", "Set_Comm_Panel"})
             EXPECT_FALSE(a.widget(QString::fromLatin1(hidden))->isVisibleTo(a.content())) << hidden;
         const QRect led = a.at("Set_Led_Panel"), grid = a.at("Set_Grid_Panel"),
                     lite = a.at("Set_lite_panel");
         EXPECT_EQ(led.left(), kPageMargin);
         // Columns of at least 270 pixels, as many as the page's width holds, up to three: the station
         // options move beside the other two first, then the currents.
         const int columns = std::clamp(
             (a.width() - 2 * kPageMargin) / std::max({270, led.width(), grid.width(), lite.width()}), 1, 3);
         for (const QRect& r : {led, grid, lite})
             EXPECT_GE(r.width(), 270);
         if (columns == 1) {
             EXPECT_LE(led.bottom(), grid.top());
             EXPECT_LE(grid.bottom(), lite.top());
         } else if (columns == 2) {
             EXPECT_LE(led.bottom(), grid.top());
             EXPECT_EQ(lite.top(), led.top());
             EXPECT_LT(led.right(), lite.left());
         } else {
             EXPECT_EQ(grid.top(), led.top());
             EXPECT_EQ(lite.top(), led.top());
             EXPECT_LT(led.right(), grid.left());
             EXPECT_LT(grid.right(), lite.left());
         }
         EXPECT_EQ(a.at("Set_Program_Button").left(), kPageMargin + kPanelMargin);
         a.expectLeftToRight({"Set_Program_Button", "Set_Info_Label"});
         EXPECT_EQ(a.at("Set_Info_Label").left() - a.at("Set_Program_Button").right() - 1, 6);
         EXPECT_EQ(a.at("Set_ProgressBar").left(), kPageMargin + kPanelMargin);
         EXPECT_EQ(a.at("Set_ProgressBar").width(), a.width() - 2 * (kPageMargin + kPanelMargin));
     },
     {"Set_ProgressBar"},
     {"Set_Program_Button"}},
    {"Connectors",
     [](AppRig& rig) { showText(rig, "Con_Info_Label", "Programming complete!"); },
     [](const Arrangement& a) {
         a.expectTopToBottom(
             {"Con_JvStringGrid", "Con_Add_Button", "Con_Program_Button", "Con_ProgressBar", "Con_Panel"});
         // The grid and the bar 40 narrower than the page, from the same left edge as Program.
         for (const char* w : {"Con_JvStringGrid", "Con_ProgressBar", "Con_Program_Button"})
             EXPECT_EQ(a.at(w).left(), kPageMargin + kPanelMargin) << w;
         EXPECT_EQ(a.at("Con_JvStringGrid").width(), a.width() - 40);
         EXPECT_EQ(a.at("Con_ProgressBar").width(), a.width() - 40);
         EXPECT_EQ(a.at("Con_Panel").width(), a.width() - 20);
         // The list buttons in their order, 10 pixels apart, the last one ending 20 from the page's edge.
         a.expectLeftToRight({"Con_Add_Button", "Con_ToTop_Button", "Con_MoveUp_Button",
                              "Con_MoveDown_Button", "Con_ToBottom_Button", "Con_Remove_Button"});
         EXPECT_EQ(a.at("Con_Remove_Button").left() - a.at("Con_Add_Button").left(),
                   5 * (a.at("Con_Add_Button").width() + 10));
         EXPECT_EQ(a.at("Con_Remove_Button").right() + 1, a.width() - 20);
         a.expectLeftToRight({"Con_Program_Button", "Con_Info_Label"});
         EXPECT_EQ(a.at("Con_Info_Label").left() - a.at("Con_Program_Button").right() - 1, 6);
         // The grid takes the height the page has: nothing stays empty below the spacer panel.
         EXPECT_EQ(a.at("Con_Panel").bottom() + 1 + kPageMargin, a.content()->height());
         // Its columns fill its width; its rows fill its height once it is higher than they need.
         auto* grid = qobject_cast<QTableView*>(a.widget(QStringLiteral("Con_JvStringGrid")));
         ASSERT_NE(grid, nullptr);
         int columns = 0;
         for (int c = 0; c < grid->model()->columnCount(); ++c)
             columns += grid->columnWidth(c);
         EXPECT_EQ(columns, grid->viewport()->width());
         EXPECT_EQ(grid->horizontalScrollBar()->maximum(), 0);
         int rows = 0;
         for (int r = 0; r < grid->model()->rowCount(); ++r)
             rows += grid->rowHeight(r);
         if (grid->viewport()->height() >= 20 * 28) {
             EXPECT_EQ(rows, grid->viewport()->height());
         } else {
             EXPECT_EQ(rows, 20 * 28);
         }
     },
     {"Con_JvStringGrid", "Con_ProgressBar", "Con_Panel"},
     {"Con_Add_Button", "Con_ToTop_Button", "Con_MoveUp_Button", "Con_MoveDown_Button", "Con_ToBottom_Button",
      "Con_Remove_Button", "Con_Program_Button"}},
    {"Network",
     [](AppRig& rig) { showText(rig, "nwk_Info_Label", "Programming complete!"); },
     [](const Arrangement& a) {
         a.expectTopToBottom({"Nwk_Network_ComboBox", "Nwk_panel_networksettings", "Nwk_Program_Button",
                              "Nwk_ProgressBar", "Nwk_Spacer_Panel"});
         a.expectTopToBottom({"Nwk_Name_Edit", "Nwk_APNName_Edit", "Nwk_APNUser_Edit", "Nwk_APNPass_Edit",
                              "Nwk_ServerURL_Edit"});
         // Port and OCPP rows are hidden; the URL row takes the place of the port row.
         EXPECT_FALSE(a.widget("Nwk_ServerPortModem_Edit")->isVisibleTo(a.content()));
         EXPECT_FALSE(a.widget("Nwk_ServerOCPP_ComboBox")->isVisibleTo(a.content()));
         EXPECT_EQ(a.at("Nwk_ServerURL_Edit").top() - a.at("Nwk_APNPass_Edit").top(),
                   a.at("Nwk_APNPass_Edit").top() - a.at("Nwk_APNUser_Edit").top());
         // The chooser is 70 pixels narrower than the page, the browse button beside it.
         EXPECT_EQ(a.at("Nwk_Network_ComboBox").width(), a.width() - 70);
         a.expectLeftToRight({"Nwk_Network_ComboBox", "Nwk_browse_button"});
         const QRect panel = a.at("Nwk_panel_networksettings");
         EXPECT_EQ(panel.left(), kPageMargin);
         EXPECT_EQ(panel.width(), a.width() - 2 * kPageMargin);
         // The long editors end at the panel's inner edge, one above the other.
         for (const char* e : {"Nwk_Name_Edit", "Nwk_APNName_Edit", "Nwk_ServerURL_Edit"}) {
             EXPECT_EQ(a.at(e).right(), a.inside("Nwk_panel_networksettings").right()) << e;
             EXPECT_EQ(a.at(e).left(), a.at("Nwk_APNUser_Edit").left()) << e;
         }
         a.expectLeftToRight({"Nwk_APNPass_Edit", "Nwk_APNPass_Reveal"});
         // The row buttons in their order at the panel's bottom right.
         a.expectLeftToRight({"Nwk_New_Button", "Nwk_Add_Button", "Nwk_Adjust_Button", "Nwk_Remove_Button",
                              "Nwk_Clear_Button"});
         EXPECT_EQ(a.at("Nwk_Clear_Button").right(), a.inside("Nwk_panel_networksettings").right());
         a.expectTopToBottom({"Nwk_ServerURL_Edit", "Nwk_Clear_Button"});
         // Program, 10 pixels on Default, 6 more the info label; the bar 40 narrower than the page.
         a.expectLeftToRight({"Nwk_Program_Button", "Nwk_Default_Button", "nwk_Info_Label"});
         EXPECT_EQ(a.at("Nwk_Default_Button").left() - a.at("Nwk_Program_Button").right() - 1, 10);
         EXPECT_EQ(a.at("nwk_Info_Label").left() - a.at("Nwk_Default_Button").right() - 1, 6);
         EXPECT_EQ(a.at("Nwk_ProgressBar").width(), a.width() - 40);
         EXPECT_EQ(a.at("Nwk_Spacer_Panel").width(), a.width() - 20);
     },
     {"Nwk_Network_ComboBox", "Nwk_panel_networksettings", "Nwk_Name_Edit", "Nwk_APNName_Edit",
      "Nwk_ServerURL_Edit", "Nwk_ProgressBar", "Nwk_Spacer_Panel"},
     {"Nwk_APNUser_Edit", "Nwk_APNPass_Edit", "Nwk_browse_button", "Nwk_Program_Button", "Nwk_Default_Button",
      "Nwk_New_Button", "Nwk_Clear_Button"}},
    {"ProgramCards",
     [](AppRig& rig) { showText(rig, "Prc_WLInfo_Label", "Programming complete!"); },
     [](const Arrangement& a) {
         // The program-card panel is hidden; the whitelist panel takes the page.
         EXPECT_FALSE(a.widget(QStringLiteral("prc_panel_cards"))->isVisibleTo(a.content()));
         a.expectTopToBottom(
             {"Prc_Wl_JvStringGrid", "Prc_WlAdd_Button", "Prc_WlRead_Button", "Prc_Wl_ProgressBar"});
         EXPECT_EQ(a.at("prc_panel_whitelist").top(), kPageMargin);
         EXPECT_EQ(a.at("prc_panel_whitelist").bottom() + 1 + kPageMargin, a.content()->height());
         for (const char* w :
              {"Prc_Wl_JvStringGrid", "Prc_Wl_ProgressBar", "Prc_WlRead_Button", "Prc_WlAdd_Button"})
             EXPECT_EQ(a.at(w).left(), kPageMargin + kPanelMargin) << w;
         EXPECT_EQ(a.at("Prc_Wl_JvStringGrid").width(), a.width() - 40);
         EXPECT_EQ(a.at("Prc_Wl_ProgressBar").width(), a.width() - 40);
         // Read, Program and Clear side by side, none on another; the status text 6 pixels after Clear.
         a.expectLeftToRight(
             {"Prc_WlRead_Button", "Prc_WlProgram_Button", "Prc_WlClear_Button", "Prc_WLInfo_Label"});
         EXPECT_EQ(a.at("Prc_WLInfo_Label").left() - a.at("Prc_WlClear_Button").right() - 1, 6);
         a.expectLeftToRight(
             {"Prc_WlAdd_Button", "Prc_WlDelete_Button", "Prc_WlImport_Button", "Prc_WlExport_Button"});
         EXPECT_EQ(a.at("Prc_WlExport_Button").right(), a.inside("prc_panel_whitelist").right());
         // The five columns share the grid's width, none narrower than 128.
         auto* grid = qobject_cast<QTableView*>(a.widget(QStringLiteral("Prc_Wl_JvStringGrid")));
         ASSERT_NE(grid, nullptr);
         EXPECT_TRUE(grid->isColumnHidden(0));
         int columns = 0;
         for (int c = 1; c < grid->model()->columnCount(); ++c) {
             EXPECT_GE(grid->columnWidth(c), 128) << c;
             columns += grid->columnWidth(c);
         }
         EXPECT_EQ(columns, grid->viewport()->width());
     },
     {"Prc_Wl_JvStringGrid", "Prc_Wl_ProgressBar", "prc_panel_whitelist"},
     {"Prc_WlRead_Button", "Prc_WlProgram_Button", "Prc_WlClear_Button", "Prc_WlAdd_Button",
      "Prc_WlDelete_Button", "Prc_WlImport_Button", "Prc_WlExport_Button"}},
};

TEST(PageLayout, EveryPageIsArrangedAtEverySizeAfterAResizeOnAnotherTab) {
    const struct {
        const char* name;
        QSize size;  // empty: the window's minimum size
    } sizes[] = {{"minimum", {}}, {"start", {854, 684}}, {"1600 x 1000", {1600, 1000}}};
    for (const PageCase& page : kPages) {
        SCOPED_TRACE(page.tab);
        std::map<QString, int> widthAtMinimum;
        int viewportAtMinimum = 0;
        for (const auto& s : sizes) {
            SCOPED_TRACE(s.name);
            AppRig rig;
            auto* tabs = rig.find<QTabWidget>(QStringLiteral("Main_PageControl"));
            ASSERT_NE(tabs, nullptr);
            int index = -1;
            for (int i = 0; i < tabs->count(); ++i) {
                if (tabs->tabText(i) == QLatin1String(page.tab))
                    index = i;
            }
            ASSERT_GE(index, 0);
            auto* form = qobject_cast<TFormPage*>(tabs->widget(index));
            ASSERT_NE(form, nullptr);
            page.prepare(rig);
            rig.main.show();
            QApplication::processEvents();
            // The page is hidden while the window changes size.
            tabs->setCurrentIndex(index == 0 ? 1 : 0);
            QApplication::processEvents();
            rig.main.resize(s.size.isValid() ? s.size : rig.main.minimumSize());
            QApplication::processEvents();
            tabs->setCurrentIndex(index);
            QApplication::processEvents();

            expectNothingClipped(*form);
            const Arrangement a(*form);
            page.check(a);
            if (!s.size.isValid()) {
                viewportAtMinimum = a.width();
                for (const QString& name : page.stretching + page.fixed)
                    widthAtMinimum[name] = a.at(name).width();
                continue;
            }
            const int grown = a.width() - viewportAtMinimum;
            EXPECT_GT(grown, 0);
            for (const QString& name : page.stretching)
                EXPECT_EQ(a.at(name).width() - widthAtMinimum[name], grown)
                    << name.toStdString() << " stretches";
            for (const QString& name : page.fixed)
                EXPECT_EQ(a.at(name).width(), widthAtMinimum[name])
                    << name.toStdString() << " keeps its width";
        }
    }
}

}  // namespace
}  // namespace sd
