attribute vec4 a_position;

uniform mat4 u_MVPMatrix;

#ifdef GL_ES
varying highp vec4 v_position;
#else
varying vec4 v_position;
#endif

void main()
{
    gl_Position = u_MVPMatrix * a_position;
    v_position = a_position;
}
