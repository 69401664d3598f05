// Every stored input of the fuzz corpus through its target, without fuzzing:
// the findings fixed once stay fixed in the ordinary build.
#include "FuzzTarget.h"
#include "Support/Sandbox.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <algorithm>

namespace {

// The macro is a string literal set at build time and is joined to "/" at compile time. A folder
// of the corpus therefore has exactly the name of its target.
QString corpusOf(const QString& target) { return QStringLiteral(TESSIK_FUZZ_CORPUS "/") + target; }

std::vector<std::string> targetNames() {
  std::vector<std::string> names;
  for (const Fuzz::Registered& target : Fuzz::targets()) names.emplace_back(target.name);
  return names;
}

class FuzzCorpusTest : public ::testing::TestWithParam<std::string> {};

}  // namespace

TEST_P(FuzzCorpusTest, EveryStoredInputPasses) {
  const auto it = std::find_if(Fuzz::targets().cbegin(), Fuzz::targets().cend(),
                               [](const Fuzz::Registered& t) { return GetParam() == t.name; });
  ASSERT_NE(it, Fuzz::targets().cend());
  const QDir folder(corpusOf(QString::fromStdString(GetParam())));
  const QStringList files = folder.entryList(QDir::Files, QDir::Name);
  // A folder that does not exist lists as empty too, so a missing corpus fails here and the loop
  // below cannot pass by checking nothing.
  ASSERT_FALSE(files.isEmpty()) << "no corpus in " << folder.path().toStdString();
  // A finding has to arrive as an exception to be caught below. ADD_FAILURE then records it
  // without leaving the test, so the files after it still run.
  Fuzz::setThrowing(true);
  for (const QString& name : files) {
    SCOPED_TRACE(name.toStdString());
    Sandbox sandbox;
    QFile file(folder.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    try {
      it->run(file.readAll());
    } catch (const Fuzz::Finding& finding) {
      ADD_FAILURE() << finding.what();
    }
  }
  Fuzz::setThrowing(false);
}

// The target name becomes part of the test name, so it may hold only letters, digits and
// underscores and must be unique.
INSTANTIATE_TEST_SUITE_P(Targets, FuzzCorpusTest, ::testing::ValuesIn(targetNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

// A corpus folder without its target would never run.
TEST(FuzzCorpusFolders, EachBelongsToATarget) {
  const QStringList names = QDir(QStringLiteral(TESSIK_FUZZ_CORPUS)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  const std::vector<std::string> targets = targetNames();
  for (const QString& name : names)
    EXPECT_NE(std::find(targets.begin(), targets.end(), name.toStdString()), targets.end()) << name.toStdString();
  // Folder names are distinct and each was looked up among the targets, so equal counts also rule
  // out a target without a folder.
  EXPECT_EQ(size_t(names.size()), targets.size());
}
