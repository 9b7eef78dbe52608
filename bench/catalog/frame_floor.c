/* The floor of the start-up figure: a C program that only writes the bytes of the shell's
 * first frame (kept in the file it is given) to the terminal and waits, as the shell waits
 * for a key. What the shell takes beyond this is its own work. */
#include <fcntl.h>
#include <unistd.h>

int main(int argc, char** argv) {
    static char frame[1 << 16];
    if (argc < 2) return 2;
    int fd = open(argv[1], O_RDONLY);
    if (fd < 0) return 1;
    ssize_t n = read(fd, frame, sizeof frame);
    close(fd);
    if (n <= 0 || write(1, frame, (size_t)n) != n) return 1;
    pause();
    return 0;
}
