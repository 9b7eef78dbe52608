#!/bin/sh
# Lists direct system calls outside src/platform (src/arc and src/processor are a library
# and a program of their own and talk to the system themselves). Exits 1 when there is one.
cd "$(dirname "$0")/.." || exit 2
calls='open|openat|close|read|write|pread|pwrite|lseek|fstat|stat|lstat|mkdir|rmdir|unlink|chdir|getcwd|nanosleep|usleep|sleep|ioctl|opendir|readdir|closedir|mkdtemp|mkstemp|mkostemp|fopen|fclose|fputs|fwrite|fread|rename|access|getenv|setenv|kill|fork|execv|execvp|execl|waitpid|signal|sigaction|poll|select|remove|tcsetattr|tcgetattr|isatty|dup|dup2|pipe|getpwuid|getuid|statvfs|readlink|popen|system'
dirs=$(ls -d src/*/ | grep -v -E '^src/(platform|arc|processor)/$')
found=$(grep -rn -E --include='*.cpp' --include='*.h' "(^|[^A-Za-z0-9_.>:])(::|std::)?($calls)[[:space:]]*\(" $dirs |
        grep -v -E '^[^:]+:[0-9]+:[[:space:]]*//')
streams=$(grep -rn -E --include='*.cpp' --include='*.h' 'std::(i|o)?fstream|std::filesystem' $dirs)
includes=$(grep -rn -E --include='*.cpp' --include='*.h' '#include <(unistd|fcntl|dirent|pwd|signal|poll|termios|sys/[a-z]+)\.h>' $dirs)
if [ -n "$found$streams$includes" ]; then
    printf '%s\n' "$found" "$streams" "$includes" | sed '/^$/d'
    exit 1
fi
