// The faded traces of one channel as rectangles in window pixels over the tiles they light; the picture holds how
// strongly each pixel is lit.
attribute vec2 a_position;
attribute vec2 a_texCoord;

uniform mat4 u_MVPMatrix;

varying vec2 v_texCoord;

void main()
{
    gl_Position = u_MVPMatrix * vec4(a_position, 0.0, 1.0);
    v_texCoord = a_texCoord;
}
