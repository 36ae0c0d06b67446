# The editing operations' tests link the editor's own objects, as the
# editing program does.
foreach(t editor_select_xtest editor_settings_xtest editor_prefs_test editor_menudesign_test)
  if(TARGET ${t})
    target_link_libraries(${t} PRIVATE rs_smoedit)
  endif()
endforeach()
