# Makes, on the machine that runs the Windows tests, the links that
# item_kind_win32_test looks at: in each of the folders given in SETS, under
# FOLDER, a folder "documents" holding a file, a link "link" to it and a tree
# "tree" holding a real folder with a file and a link "inside" to it. Wine
# makes no reparse point itself, but shows such a POSIX link to a folder as
# one; on Windows CMake makes a symbolic link, a reparse point too.
# cmake -DFOLDER=... -DSETS=a;b -P make_links.cmake
foreach(set IN LISTS SETS)
  set(at ${FOLDER}/${set})
  # Removes links as links, never what they lead to.
  file(REMOVE_RECURSE ${at})
  file(MAKE_DIRECTORY ${at}/documents ${at}/tree/real)
  file(WRITE ${at}/documents/kept.txt "the participant's")
  file(WRITE ${at}/tree/real/staged.txt "ours")
  file(CREATE_LINK documents ${at}/link SYMBOLIC)
  file(CREATE_LINK ../documents ${at}/tree/inside SYMBOLIC)
endforeach()
