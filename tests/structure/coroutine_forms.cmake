# Fails on the coroutine forms GCC 12 with QCoro 0.8 compiles wrongly, which a scan can see:
# - co_await inside the parentheses of an if, while, for or switch. Seen in if and switch
#   conditions, for a task and an awaiter alike: what finishes at once is never freed, and what
#   suspends first crashes the program with a segfault when it finishes. while and for heads are
#   held to the same rule.
# - co_await of a braced temporary (`co_await Awaiter{state}`): an aggregate awaiter's members
#   are destroyed twice (a shared_ptr member frees its count, then releases it again).
# - co_return of something that outlives the coroutine: it is moved from, as a local would be.
#   Seen: a member (`_value`, `this->x`, `value_`), a global (`g_x`), what a pointer leads to
#   (`state->value`); a reference parameter too, which a scan cannot tell from a local.
# The safe form goes through a named local: `const bool ok = co_await x; if (!ok)`, `Awaiter
# a{state}; co_await a;`, `QString value = _value; co_return value;`. Comments and string
# literals are not code; a coroutine lambda's body in a head is its own.
#
#   cmake -DROOT=<source tree> [-DFOLDERS=<folders below ROOT>] -P coroutine_forms.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT ROOT OR NOT IS_DIRECTORY "${ROOT}")
  message(FATAL_ERROR "ROOT must name the source tree")
endif()
if(NOT FOLDERS)
  set(FOLDERS app engine host tools tests bench)
endif()
set(_globs "")
foreach(_folder IN LISTS FOLDERS)
  list(APPEND _globs "${ROOT}/${_folder}/*.h" "${ROOT}/${_folder}/*.cpp")
endforeach()
file(GLOB_RECURSE _sources RELATIVE "${ROOT}" ${_globs})
# The planted faults this check's own test feeds it.
list(FILTER _sources EXCLUDE REGEX "^tests/structure/")
list(SORT _sources)

# One token of C++ text, tried left to right: a string, a raw string without a delimiter, a
# character literal, a line or block comment, else a run of plain code (or one lone character).
set(_string "\"([^\"\\\n]|\\\\.)*\"")
set(_raw "R\"\\(([^)]|\\)+[^)\"])*\\)+\"")
set(_char "'([^'\\\n]|\\\\.)*'")
set(_line_comment "//[^\n]*")
set(_block_comment "/\\*([^*]|\\*+[^*/])*\\*+/")
set(_token "${_raw}|${_string}|${_char}|${_line_comment}|${_block_comment}|([^\"'/R]|R[^\"'/])+|.")
set(_word_edge "[^A-Za-z0-9_]")
set(_chain "[A-Za-z_][A-Za-z0-9_]*((\\.|->)[A-Za-z_][A-Za-z0-9_]*)*")
string(ASCII 30 _semicolon)
string(ASCII 29 _open_bracket)
string(ASCII 28 _close_bracket)

set(_found "")
foreach(_source IN LISTS _sources)
  file(READ "${ROOT}/${_source}" _text)
  if(NOT _text MATCHES "co_(await|return)")
    continue()
  endif()
  # List separators out of the way, then digit separators (1'000) before they pass for quotes.
  string(REPLACE ";" "${_semicolon}" _text "${_text}")
  string(REPLACE "[" "${_open_bracket}" _text "${_text}")
  string(REPLACE "]" "${_close_bracket}" _text "${_text}")
  string(REGEX REPLACE "([0-9A-Fa-f])'([0-9A-Fa-f])" "\\1\\2" _text "${_text}")
  string(REGEX REPLACE "([0-9A-Fa-f])'([0-9A-Fa-f])" "\\1\\2" _text "${_text}")

  # The code alone: every literal and comment keeps only its line breaks, so lines still count.
  string(REGEX MATCHALL "${_token}" _tokens "${_text}")
  set(_code "")
  foreach(_piece IN LISTS _tokens)
    if(_piece MATCHES "^(R?\"|'|//|/\\*)" AND NOT _piece MATCHES "^R[^\"]")
      string(REGEX REPLACE "[^\n]" "" _piece "${_piece}")
    endif()
    string(APPEND _code "${_piece}")
  endforeach()

  # Mark each statement head's opening parenthesis, each co_await of a braced temporary
  # (`co_await Awaiter{state}`), each other co_await and each co_return of a name or a member
  # chain (`co_return _value;`, `co_return state->value;`).
  set(_code " ${_code} ")
  string(REGEX REPLACE
    "(${_word_edge})co_return([ \t\r\n]+\\(?${_chain}\\)?[ \t\r\n]*${_semicolon})"
    "\\1@named@\\2" _code "${_code}")
  foreach(_twice 1 2)
    string(REGEX REPLACE
      "(${_word_edge})(if|while|for|switch)([ \t\r\n]*(constexpr[ \t\r\n]*)?)\\("
      "\\1@\\2(@\\3" _code "${_code}")
    string(REGEX REPLACE
      "(${_word_edge})co_await([ \t\r\n]+[A-Za-z_][A-Za-z0-9_:<>, \t]*[ \t\r\n]*{)"
      "\\1@brace@\\2" _code "${_code}")
    string(REGEX REPLACE "(${_word_edge})co_await(${_word_edge})" "\\1@await@\\2" _code "${_code}")
  endforeach()
  if(NOT _code MATCHES "@(await|brace|named)@")
    continue()
  endif()

  # Walk the brackets: an await whose nearest enclosing head comes before any brace sits in that
  # head's parentheses.
  string(REGEX MATCHALL
    "@(if|while|for|switch)\\(@|@(await|brace)@|@named@[^${_semicolon}]*|[(){}]" _marks "${_code}")
  set(_stack "")
  set(_await 0)
  set(_refused "")
  foreach(_mark IN LISTS _marks)
    if(_mark STREQUAL "(" OR _mark STREQUAL "{")
      list(APPEND _stack "${_mark}")
    elseif(_mark MATCHES "^@(if|while|for|switch)")
      list(APPEND _stack "${CMAKE_MATCH_1}")
    elseif(_mark STREQUAL ")" OR _mark STREQUAL "}")
      if(_stack)
        list(POP_BACK _stack)
      endif()
    elseif(_mark MATCHES "^@named@")
      math(EXPR _await "${_await} + 1")
      # Moved from unless it is a local: a member (`_value`, `this->x`, `value_`), a global
      # (`g_x`) or what a pointer leads to (`state->value`).
      string(REGEX REPLACE "^@named@[ \t\r\n(]*" "" _operand "${_mark}")
      string(REGEX REPLACE "[ \t\r\n)]+$" "" _operand "${_operand}")
      string(REGEX MATCH "^[A-Za-z_][A-Za-z0-9_]*" _first "${_operand}")
      if(_operand MATCHES "->" OR _first MATCHES "^(_|g_)" OR _first MATCHES "[a-z0-9]_$")
        list(APPEND _refused "${_await}|co_return of ${_operand}, which is moved from")
      endif()
    else()
      math(EXPR _await "${_await} + 1")
      set(_inside "")
      set(_levels "${_stack}")
      list(REVERSE _levels)
      foreach(_level IN LISTS _levels)
        if(_level STREQUAL "{")
          break()
        elseif(NOT _level STREQUAL "(")
          set(_inside "${_level}")
          break()
        endif()
      endforeach()
      if(_mark STREQUAL "@brace@")
        list(APPEND _refused "${_await}|co_await of a braced temporary")
      elseif(_inside)
        list(APPEND _refused "${_await}|co_await inside the parentheses of ${_inside}")
      endif()
    endif()
  endforeach()

  # Name the line of each refused await: count the line breaks before its mark.
  string(REGEX REPLACE "@(if|while|for|switch)\\(@" "(" _awaits "${_code}")
  string(REGEX REPLACE "@(brace|named)@" "@await@" _awaits "${_awaits}")
  foreach(_entry IN LISTS _refused)
    string(REGEX MATCH "^([0-9]+)\\|(.*)$" _ignored "${_entry}")
    set(_nth "${CMAKE_MATCH_1}")
    set(_what "${CMAKE_MATCH_2}")
    set(_rest "${_awaits}")
    set(_before "")
    foreach(_step RANGE 1 ${_nth})
      string(FIND "${_rest}" "@await@" _at)
      math(EXPR _after "${_at} + 7")
      string(SUBSTRING "${_rest}" 0 ${_after} _chunk)
      string(APPEND _before "${_chunk}")
      string(SUBSTRING "${_rest}" ${_after} -1 _rest)
    endforeach()
    string(REGEX REPLACE "[^\n]" "" _breaks "${_before}")
    string(LENGTH "${_breaks}" _line)
    math(EXPR _line "${_line} + 1")
    list(APPEND _found "${_source}:${_line}: ${_what}")
  endforeach()
endforeach()

if(_found)
  list(LENGTH _found _count)
  list(JOIN _found "\n  " _text)
  message(FATAL_ERROR "${_count} place(s) where GCC 12 leaks, crashes, destroys twice or moves "
                      "from what outlives the coroutine; go through a named local first:\n  ${_text}")
endif()
message(STATUS "no co_await in a statement head or of a braced temporary, no co_return of what "
               "outlives the coroutine")
