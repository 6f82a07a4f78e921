// The two wizard libraries as the host sees them: registration and traces
// on load and unload, zero steps, and the macros of their one step.
#include <gtest/gtest.h>

#include <fstream>

#include "testing/temp_folder.h"

#include "wizard_host/custom_app_wiz.h"
#include "wizard_host/project_name.h"
#include "wizard_host/wizard_module.h"

namespace {

// The name is what Load takes; the module is the file name expected at the front of that library's
// trace lines.
struct WizardCase {
  const char* name;
  const char* module;
};
const WizardCase kWizards[] = {{"Gorvath", "GORVATH.AWX"}, {"Pinnoch", "PINNOCH.AWX"}};

TEST(WizardLibrary, TracesRegistersAndUnregisters) {
  for (const WizardCase& w : kWizards) {
    // The log outlasts a module, so without this the second wizard's exact one-line comparison
    // below would also see the first wizard's traces.
    qvnwiz::ClearTraceLog();
    {
      // The inner block sets the module's lifetime: leaving it destroys the result, and the checks
      // after it see the unregistering and the closing trace.
      auto module = qvnwiz::WizardModule::Load(w.name);
      ASSERT_TRUE(module.ok()) << module.error;
      EXPECT_EQ(qvnwiz::RegisteredWizard(), &module.value->Wizard());
      EXPECT_EQ(qvnwiz::TraceLog(), std::vector<std::string>{std::string(w.module) + " Initializing!\n"});
    }
    EXPECT_EQ(qvnwiz::RegisteredWizard(), nullptr);
    EXPECT_EQ(qvnwiz::TraceLog().back(), std::string(w.module) + " Terminating!\n");
  }
}

TEST(WizardLibrary, InitialisationSetsZeroStepsAndHelp) {
  for (const WizardCase& w : kWizards) {
    auto module = qvnwiz::WizardModule::Load(w.name);
    ASSERT_TRUE(module.ok()) << module.error;
    // Starts from an impossible count, so that the 0 below can only come from InitCustomAppWiz and
    // not from an earlier value.
    qvnwiz::SetNumberOfSteps(-1);
    qvnwiz::CustomAppWiz& wizard = module.value->Wizard();
    wizard.InitCustomAppWiz();
    EXPECT_EQ(qvnwiz::NumberOfSteps(), 0) << w.name;
    EXPECT_EQ(wizard.m_Dictionary.at("HELP"), "1");
  }
}

TEST(WizardLibrary, TheOneStepDerivesDocumentMacrosFromRoot) {
  struct Case {
    const char* root;
    const char* doc;
    const char* docUpper;
    const char* macType;
  };
  // Doc keeps at most six characters of the root, DOC is its upper case, and MAC_TYPE is the first
  // four of that, padded with spaces. "Spectrum" gives "Spectr", "SPECTR" and "SPEC"; "x" gives
  // "X" and three spaces. "Abcdef" sits exactly on the six-character limit.
  const Case cases[] = {
      {"Ab", "Ab", "AB", "AB  "},
      {"Spectrum", "Spectr", "SPECTR", "SPEC"},
      {"x", "x", "X", "X   "},
      {"Abcdef", "Abcdef", "ABCDEF", "ABCD"},
  };
  for (const WizardCase& w : kWizards) {
    auto module = qvnwiz::WizardModule::Load(w.name);
    ASSERT_TRUE(module.ok()) << module.error;
    qvnwiz::CustomAppWiz& wizard = module.value->Wizard();
    for (const Case& c : cases) {
      wizard.InitCustomAppWiz();
      // The root's macros must be in the dictionary before Next, which derives the others from
      // them. Assigning by key replaces those left by the previous case, as the wizard object is
      // reused.
      for (auto& [name, text] : qvnwiz::HostMacros(c.root)) wizard.m_Dictionary[name] = text;
      EXPECT_EQ(wizard.Next(nullptr), nullptr) << "no further step";
      EXPECT_EQ(wizard.m_Dictionary.at("Doc"), c.doc) << w.name << " " << c.root;
      EXPECT_EQ(wizard.m_Dictionary.at("DOC"), c.docUpper);
      EXPECT_EQ(wizard.m_Dictionary.at("MAC_TYPE"), c.macType);
    }
  }
}

TEST(WizardLibrary, EachBuildCarriesItsOwnTemplates) {
  auto fetch = qvnwiz::WizardModule::Load("Gorvath");
  ASSERT_TRUE(fetch.ok()) << fetch.error;
  // Both modules stay loaded together, so each lookup must find its own library's templates even
  // though the names are the same.
  auto peek = qvnwiz::WizardModule::Load("pinnoch");  // names match without regard to case
  ASSERT_TRUE(peek.ok()) << peek.error;
  for (const char* name : {"NEWPROJ.INF", "CONFIRM.INF", "DIALOG.CPP", "ROOT.ICO", "QVNHELPERS.H"}) {
    ASSERT_NE(fetch.value->FindTemplate(name), nullptr) << name;
    ASSERT_NE(peek.value->FindTemplate(name), nullptr) << name;
  }
  // Takes the length from the resource, so the data needs no terminating zero.
  const auto text = [](const QvnTemplateResource* r) { return std::string(reinterpret_cast<const char*>(r->data), r->size); };
  EXPECT_NE(text(fetch.value->FindTemplate("DIALOG.CPP")).find("CFetchDatatemplateDlg"), std::string::npos);
  EXPECT_NE(text(peek.value->FindTemplate("DIALOG.CPP")).find("CQuendoPeekDataProjectDlg"), std::string::npos);
  EXPECT_EQ(text(fetch.value->FindTemplate("QVNHELPERS.H")), text(peek.value->FindTemplate("QVNHELPERS.H")));
}

TEST(WizardLibrary, LoadRefusesWhatIsNoWizard) {
  EXPECT_FALSE(qvnwiz::WizardModule::Load("Nobody").ok());
  EXPECT_FALSE(qvnwiz::WizardModule::Load("/nonexistent/Gorvath.awx").ok());
  EXPECT_FALSE(qvnwiz::WizardModule::Load("/tmp").ok());  // not a regular file
  test_support::TempFolder folder("qvnwiz");
  // The temporary stream closes at the end of this statement, so the text is on disk before Load
  // opens the file.
  std::ofstream(folder / "fake.awx") << "not a library";
  const auto notWizard = qvnwiz::WizardModule::Load((folder / "fake.awx").string());
  ASSERT_FALSE(notWizard.ok());
  EXPECT_NE(notWizard.error.find("does not load"), std::string::npos) << notWizard.error;
}

}  // namespace
