#ifdef GL_ES
precision lowp float;
#endif

varying vec4 v_fragmentColor;
varying vec2 v_texCoord;

uniform vec4 u_textColor;
uniform sampler2D u_texture;

void main()
{
    // Premultiplied, as labels blend: one, one minus source alpha.
    float alpha = u_textColor.a * texture2D(u_texture, v_texCoord).a;
    gl_FragColor = v_fragmentColor * vec4(u_textColor.rgb * alpha, alpha);
}
