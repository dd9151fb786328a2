# The labels of the GoogleTest cases, by the part of the suite each belongs
# to; CTest reads this once it has listed the binaries' cases. A case may
# carry several: `ctest -L unit`, `ctest -L sweep`, `ctest -LE 'sweep|windows'`.
#   unit        the pure pieces and the run-time, linked into the test,
#               the number engine's routes, and the sweeps' judges on
#               crafted runs
#   end-to-end  the real binaries run with their handles set
#   sweep       every run of a scenario with one system call failed
#   windows     cases that run only against a Windows build, under Wine
#               (RT_WINDOWS_BUILD), and are skipped natively: the suites
#               named Windows..., the console's and the Windows sweep
foreach(test IN LISTS pure_tests_TESTS route_tests_TESTS runtime_tests_TESTS judge_tests_TESTS)
  set_tests_properties("${test}" PROPERTIES LABELS unit)
endforeach()
foreach(test IN LISTS e2e_tests_TESTS)
  set(labels end-to-end)
  if(test MATCHES "/(Windows)?FailureSweep\\.")
    list(APPEND labels sweep)
  endif()
  if(test MATCHES "^(Console|Windows[A-Za-z]*)\\.|/WindowsFailureSweep\\.")
    list(APPEND labels windows)
  endif()
  set_tests_properties("${test}" PROPERTIES LABELS "${labels}")
endforeach()
