# The soundtrack: tools/musicgen renders content/music's score to Data/KAV_rev_cut2_45s.ogg.
# Included by content/CMakeLists.txt. The track is rebuilt whenever the score or the
# synthesiser changes; rendering is deterministic, so the same sources give the same file.
# The show promises a true peak of -1.0 dBTP at most; musicgen holds the file a fifth of a dB
# under that, so meters that oversample a little differently (ffmpeg's ebur128) agree.
set(LV_MUSIC_SCORE ${CMAKE_CURRENT_LIST_DIR}/music/kav_rev_cut2.score)
set(LV_MUSIC_OGG ${LV_RUN_DIR}/Data/KAV_rev_cut2_45s.ogg)

add_custom_command(
  OUTPUT ${LV_MUSIC_OGG}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${LV_RUN_DIR}/Data
  COMMAND musicgen ${LV_MUSIC_SCORE} -o ${LV_MUSIC_OGG} --max-peak -1.2
  DEPENDS ${LV_MUSIC_SCORE} musicgen
  COMMENT "Rendering the music: Data/KAV_rev_cut2_45s.ogg"
  VERBATIM)
add_custom_target(lv_music ALL DEPENDS ${LV_MUSIC_OGG})

# The whole-folder target lists the track too. It is declared after this file is read, so
# the ordering (lv_music first, which keeps the two targets from running the rule at once)
# is added when the directory is done.
list(APPEND LV_CONTENT_OUTPUTS ${LV_MUSIC_OGG})
function(lv_music_order_after_content)
  if(TARGET lv_content)
    add_dependencies(lv_content lv_music)
  endif()
endfunction()
cmake_language(DEFER CALL lv_music_order_after_content)
