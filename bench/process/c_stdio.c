/* The same job through C stdio and libm: built both static and dynamic. */
#include <math.h>
#include <stdio.h>

int main(void) {
    volatile double a = 3.0, b = 4.0;
    printf("c = % .15E\r\n", sqrt(a * a + b * b));
    getchar();
    return 0;
}
