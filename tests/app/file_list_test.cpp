// The file list of Файл → Открыть as the program shows it: the type column.
#include "core_test_support.h"
#include "file_dialog_user.h"
#include "stdids.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTreeView>

#include <map>
#include <set>
#include <string>

namespace {

using FileList = AppCoreTest;

// A folder holding the program's documents, another file and a subfolder:
// the open dialog, turned to it and to all files as a user turns it, lists
// each entry with the type the table gives, whole.
TEST_F(FileList, TypeColumnNamesTheDocumentsByTheirTemplateAndOtherEntriesInRussian) {
  const std::map<std::string, std::string> typeOf = {
      {"Подстанция Северная.zeb", "HMIZEB Document"},
      {"СТАРАЯ.ZEB", "HMIZEB Document"},
      {"осциллограмма.cfg", "Файл «CFG»"},
      {"README", "Файл"},  // "Все файлы (*.*)" lists a name without a dot too
      {"sub", "Папка"},
  };
  const QString folder = QString::fromStdString(Path("files"));
  ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/sub")));
  for (const auto& [name, type] : typeOf) {
    if (name == "sub") continue;
    QFile file(QDir(folder).filePath(QString::fromStdString(name)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << name;
  }
  Start();

  Lib_Test::FileChooserScript files;
  files.Show();
  std::map<std::string, std::string> shown;  // name: the text of its type cell
  std::set<std::string> cut;                 // types whose cells are too narrow for them
  QStringList filtersShown;                  // the filter box's texts
  bool turned = false;
  FileDialogUser user(20000, [&](QFileDialog& dialog) {
    if (!turned) {
      dialog.setDirectory(folder);
      for (const QString& filter : dialog.nameFilters())
        if (filter.startsWith(QStringLiteral("Все файлы"))) dialog.selectNameFilter(filter);
      if (auto* box = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo")))
        for (int i = 0; i < box->count(); ++i) filtersShown << box->itemText(i);
      turned = true;
      return;
    }
    auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!list) return;
    const QAbstractItemModel* rows = list->model();
    shown.clear();
    cut.clear();
    for (int row = 0; row < rows->rowCount(list->rootIndex()); ++row) {
      const QModelIndex type = rows->index(row, 2, list->rootIndex());
      const QString text = type.data().toString();
      shown[rows->index(row, 0, list->rootIndex()).data().toString().toStdString()] = text.toStdString();
      // Its cell holds the whole text beside the cell's margins.
      if (list->visualRect(type).width() < list->fontMetrics().horizontalAdvance(text) + 12)
        cut.insert(text.toStdString());
    }
    if (shown == typeOf) dialog.reject();
  });
  EXPECT_TRUE(Frame()->RouteCommand(ID_FILE_OPEN));
  ASSERT_EQ(files.Requests().size(), 1u);
  EXPECT_EQ(shown, typeOf);
  EXPECT_EQ(cut, std::set<std::string>{});
  EXPECT_EQ(filtersShown.join(QStringLiteral(" | ")).toStdString(), "HMIZEB (*.zeb) | Все файлы (*.*)");
  EXPECT_EQ(m_app->DocTemplates().front()->Documents().size(), 0u);
}

}  // namespace
