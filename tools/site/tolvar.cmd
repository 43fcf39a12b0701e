#!/bin/sh
# Runs the CGI program Tolvar for one request. Tolvar finds data/, its language files and the
# page templates in its working directory, so this script changes to its own directory, where
# all of them are kept, and replaces itself with the Tolvar beside it. The request reaches
# Tolvar in the environment the web server set up; nothing of it is read here.
case $0 in
  */*) cd -P -- "${0%/*}" || exit 1 ;;
esac
exec ./Tolvar
