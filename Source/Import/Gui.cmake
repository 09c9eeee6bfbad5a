# vlxgui: the main window, its dialogs and the sign-in sequence. The only
# library that links Qt Widgets.
add_library(vlxgui STATIC
  Import.VLX.MainSettings.h Import.VLX.MainSettings.cpp
  Import.VLX.MarkableModel.h Import.VLX.MarkableModel.cpp
  Import.VLX.MarkTableView.h Import.VLX.MarkTableView.cpp
  Import.VLX.PreviewModel.h Import.VLX.PreviewModel.cpp
  Import.VLX.PreviewGrid.h Import.VLX.PreviewGrid.cpp
  Import.VLX.SingleCopy.h Import.VLX.SingleCopy.cpp
  Import.VLX.WaitCursor.h
  Import.VLX.Bold.h
  Import.VLX.MainAll.h Import.VLX.MainAll.cpp
  Import.VLX.MainAll.Pages.cpp
  Import.VLX.MainAll.PageChange.cpp
  Import.VLX.MainAll.KeePass.cpp
  Import.VLX.MainAll.Settings.cpp
  Import.VLX.MainAll.Run.cpp
  Import.VLX.Destination.h Import.VLX.Destination.cpp
  Dlg/Import.Dlg.KeePswd.h Dlg/Import.Dlg.KeePswd.cpp
  Dlg/Import.Dlg.KPLoading.h Dlg/Import.Dlg.KPLoading.cpp
  Dlg/Import.Dlg.Settings.h Dlg/Import.Dlg.Settings.cpp
  Dlg/Import.Dlg.RootGroupModel.h Dlg/Import.Dlg.RootGroupModel.cpp
  Dlg/Import.Dlg.RootGroupList.h Dlg/Import.Dlg.RootGroupList.cpp
  Dlg/Import.Dlg.Login.h Dlg/Import.Dlg.Login.cpp
  Dlg/Import.Dlg.AccessCode.h Dlg/Import.Dlg.AccessCode.cpp
  Dlg/Import.Dlg.SecondFactor.h Dlg/Import.Dlg.SecondFactor.cpp
  Dlg/Import.Dlg.CertificateTrust.h Dlg/Import.Dlg.CertificateTrust.cpp
  Dlg/Import.Dlg.MethodTree.h Dlg/Import.Dlg.MethodTree.cpp
  Dlg/Import.Dlg.SafeBox.h Dlg/Import.Dlg.SafeBox.cpp
  Dlg/Import.Dlg.SafeBoxList.h Dlg/Import.Dlg.SafeBoxList.cpp
  Dlg/Import.Dlg.NewSafeBox.h Dlg/Import.Dlg.NewSafeBox.cpp
  Dlg/Import.Dlg.TagProblem.h Dlg/Import.Dlg.TagProblem.cpp
  Dlg/Import.Dlg.ImportStamp.h Dlg/Import.Dlg.ImportStamp.cpp
  Dlg/Import.Dlg.Confirmation.h Dlg/Import.Dlg.Confirmation.cpp
  Dlg/Import.Dlg.ExportingStatus.h Dlg/Import.Dlg.ExportingStatus.cpp
  Dlg/Import.Dlg.ReportWin.h Dlg/Import.Dlg.ReportWin.cpp
  Dlg/Import.Dlg.SelectPswdCol.h Dlg/Import.Dlg.SelectPswdCol.cpp
  Dlg/Import.Dlg.FieldMaps.h Dlg/Import.Dlg.FieldMaps.cpp
)
# The sign-in sequence and its helpers.
set(VLX_SIGNIN_DIR ${PROJECT_SOURCE_DIR}/Source/SignIn)
target_sources(vlxgui PRIVATE
  ${VLX_SIGNIN_DIR}/SignIn.h ${VLX_SIGNIN_DIR}/SignIn.cpp
  ${VLX_SIGNIN_DIR}/SignIn.AccessCode.h ${VLX_SIGNIN_DIR}/SignIn.AccessCode.cpp
  ${VLX_SIGNIN_DIR}/SignIn.CertificateTrust.h ${VLX_SIGNIN_DIR}/SignIn.CertificateTrust.cpp
  ${VLX_SIGNIN_DIR}/SignIn.KeyboardLayout.h ${VLX_SIGNIN_DIR}/SignIn.KeyboardLayout.cpp
  ${VLX_SIGNIN_DIR}/SignIn.MainThread.h
  ${VLX_SIGNIN_DIR}/SignIn.WipeEdit.h ${VLX_SIGNIN_DIR}/SignIn.WipeEdit.cpp
)
target_include_directories(vlxgui PUBLIC
  ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/Dlg ${PROJECT_SOURCE_DIR}/Source/SignIn)
target_link_libraries(vlxgui PUBLIC vlximport vlxclient vlxcommon Qt6::Widgets Qt6::Network)
set_target_properties(vlxgui PROPERTIES AUTOMOC ON)
