#include "brax.h"
int main(){return 0;}
