#pragma once
// Two more updates for the sample workstation, made the way the sample
// update is: a later service pack in D:\PATCH3 and a hot fix in D:\HOTFIX,
// each with its script, files, validation file and uninstaller. Both change
// files the sample update changes too.
#include <string>

#include "sample_patch.h"

namespace setup {

inline constexpr const char* kLaterTitle = "Zeph 6.2 Service Pack 3";
inline constexpr const char* kHotFixTitle = "Zeph 6.2 Hot Fix 24";

// Service pack 3: zeph.exe, quant.dll and monitor.exe at 6.2.30, a new
// daily report and a help file where service pack 2 removed one.
inline bool MakeLaterServicePack() {
  const std::string p = "D:\\PATCH3\\";
  bool ok = WriteSampleFile(
      p + "setup.ini",
      std::string("[General]\r\nWSTitle=") + kLaterTitle +
          "\r\nSetupIniVersion=10\r\nWSType=zeph\r\nUninstallable=1\r\nServicePackLevel=3\r\n"
          "Conditions=Winnt & VersionGE 6.2, SPLevelLT 3\r\n"
          "[Components]\r\n1=Programs\r\n2=Reports\r\n"
          "[Programs]\r\nControlServices=ZephMonitor\r\n1=bin\\zeph.exe,,DEST,bin,UPDATE\r\n"
          "2=bin\\quant.dll,,DEST,bin,UPDATE\r\n3=monitor.exe,,DEST,,ALWAYS\r\nValfile=sp3.val\r\n"
          "[Reports]\r\n1=reports\\daily.rpt,,DEST,reports,ALWAYS\r\n2=help\\old.hlp,,DEST,help,ALWAYS\r\n");
  struct Made {
    const char* name;  // as installed and recorded
    const char* what;
  } const programs[] = {
      {"bin\\zeph.exe", "workstation"}, {"bin\\quant.dll", "quantitation"}, {"monitor.exe", "monitor"}};
  std::string val = SampleValHead(kLaterTitle);
  for (const Made& m : programs) {
    ok = ok && WriteSampleProgram(p + m.name, std::string(m.what) + " 6.2.30", 2, 30);
    val += SampleValRecord(p + m.name, m.name);
  }
  ok = ok && WriteSampleFile(p + "reports\\daily.rpt", "[Report]\r\nTitle=Daily summary 3.0\r\n") &&
       WriteSampleFile(p + "help\\old.hlp", "help of service pack 3\r\n") &&
       WriteSampleFile(p + "uninstal.exe", std::string("uninstaller of ") + kLaterTitle);
  return ok && WriteSampleFile(p + "sp3.val", val);
}

// Hot fix 24: quant.dll at 6.2.24 and a daily report, whatever is there.
inline bool MakeHotFix() {
  const std::string p = "D:\\HOTFIX\\";
  bool ok = WriteSampleFile(p + "setup.ini",
                            std::string("[General]\r\nWSTitle=") + kHotFixTitle +
                                "\r\nSetupIniVersion=10\r\nWSType=zeph\r\nUninstallable=1\r\n"
                                "HotFix=24,Quantitation of split peaks\r\nConditions=VersionGE 6.2\r\n"
                                "[Components]\r\n1=Fix\r\n"
                                "[Fix]\r\n1=bin\\quant.dll,,DEST,bin,ALWAYS\r\n"
                                "2=reports\\daily.rpt,,DEST,reports,ALWAYS\r\n"
                                "Valfile=hf24.val\r\n");
  ok = ok && WriteSampleProgram(p + "bin\\quant.dll", "quantitation 6.2.24", 2, 24);
  ok = ok && WriteSampleFile(p + "reports\\daily.rpt", "[Report]\r\nTitle=Daily summary 2.4\r\n");
  ok = ok && WriteSampleFile(p + "uninstal.exe", std::string("uninstaller of ") + kHotFixTitle);
  return ok && WriteSampleFile(p + "hf24.val", SampleValHead(kHotFixTitle) +
                                                   SampleValRecord(p + "bin\\quant.dll", "bin\\quant.dll"));
}

// Three small fixes a lab applies over the years, each in its own folder
// with its uninstaller beside its script: M replaces quant.dll, M2 adds a
// note, V replaces quant.dll again keeping no way back and records hot
// fix 111.
inline constexpr const char* kLabFixTitle = "Lab Fix M";
inline constexpr const char* kLabNoteTitle = "Lab Fix M2";
inline constexpr const char* kUnkeptFixTitle = "Lab Fix V";

inline bool MakeLabFixes() {
  const auto script = [](const std::string& title, const std::string& general, const std::string& line) {
    return "[General]\r\nWSTitle=" + title + "\r\nSetupIniVersion=10\r\nWSType=zeph\r\n" + general +
           "[Components]\r\n1=Fix\r\n[Fix]\r\n1=" + line + "\r\n";
  };
  bool ok = WriteSampleFile("D:\\FIX_M\\setup.ini", script(kLabFixTitle, "Uninstallable=1\r\n",
                                                         "bin\\quant.dll,,DEST,bin,ALWAYS")) &&
            WriteSampleProgram("D:\\FIX_M\\bin\\quant.dll", "quantitation lab fix M", 2, 41) &&
            WriteSampleFile("D:\\FIX_M\\uninstal.exe", std::string("uninstaller of ") + kLabFixTitle);
  ok = ok &&
       WriteSampleFile("D:\\FIX_M2\\setup.ini", script(kLabNoteTitle, "Uninstallable=1\r\n",
                                                         "notes\\m2.txt,,DEST,notes,ALWAYS")) &&
       WriteSampleFile("D:\\FIX_M2\\notes\\m2.txt", "a note of the lab\r\n") &&
       WriteSampleFile("D:\\FIX_M2\\uninstal.exe", std::string("uninstaller of ") + kLabNoteTitle);
  return ok &&
         WriteSampleFile("D:\\FIX_V\\setup.ini",
                         script(kUnkeptFixTitle, "Uninstallable=0\r\nHotFix=111,Lab quantitation\r\n",
                                "bin\\quant.dll,,DEST,bin,ALWAYS")) &&
         WriteSampleProgram("D:\\FIX_V\\bin\\quant.dll", "quantitation lab fix V", 2, 42);
}

}  // namespace setup
